/*
 * Edits a private list of buddies and shows one row of controls for each entry that can be
 * displayed. Adding and removing change buddies_, emit the whole list through _changed and then
 * build the rows anew, while a row's sound and notify controls change their entry in place and
 * only emit. Row handlers keep the callsign rather than a pointer and look the entry up again
 * through _find, because the vector may have moved its elements since. Previews go through the
 * replaceable play function with the volume given at construction.
 */
#include "gui/setup/BuddySetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/BuiltinSounds.h"
#include "audio/Morse.h"
#include "base/Constants.h"
#include "gui/OutsideText.h"
#include "gui/PanelStyles.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

// An entry the rows show: one with a callsign that is not a left-over literal.
bool shown(const Buddy& b) {
    // Entries that fail this test are only left out of the rows: they stay in buddies_, count as
    // present for _find and still go out with buddies_changed.
    return !b.call.isEmpty() && !b.call.startsWith(QLatin1Char('{'));
}

}  // namespace

BuddySetupDialog::BuddySetupDialog(QWidget* parent, std::vector<Buddy> buddies, double volume)
    : QDialog(parent), buddies_(std::move(buddies)), volume_(volume) {
    // The preview buttons read play when they are clicked, so a function assigned after
    // construction is used by the existing buttons too.
    play = [](const QString& sound, double v) { play_buddy_sound(sound, v); };
    setWindowTitle(QStringLiteral("👥 ") + ::tr("buddy.setup_title"));
    setModal(false);
    setMinimumSize(420, 350);
    resize(460, 450);
    setStyleSheet(
        QStringLiteral("QDialog, QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }"
                       "QLabel, QCheckBox { color: %2; }"
                       "QLineEdit, QComboBox { background: %3; color: %2; border: 1px solid %4; padding: 4px; }"
                       "QLineEdit:focus, QComboBox:focus { border: 1px solid %5; }"
                       "QPushButton:focus, QCheckBox:focus { outline: 2px solid %5; }"
                       "QPushButton { background: %6; color: %2; border: 1px solid %4; }")
            .arg(color("bg"), color("text"), color("bg_dark"), color("border"), color("accent_cyan"),
                 color("bg_card")) +
        check_indicator_style());
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    e_call = new QLineEdit;
    e_call->setPlaceholderText(::tr("buddy.callsign_input"));
    e_call->setAccessibleName(::tr("buddy.callsign_input"));
    connect(e_call, &QLineEdit::returnPressed, this, &BuddySetupDialog::add_buddy);
    cb_sound = _sound_combo(160);
    cb_sound->setAccessibleName(::tr("buddy.preview_sound"));
    btn_preview = new QPushButton(QStringLiteral("▶"));
    btn_preview->setFixedSize(30, 30);
    btn_preview->setToolTip(::tr("buddy.preview_sound"));
    btn_preview->setAccessibleName(::tr("buddy.preview_sound"));
    connect(btn_preview, &QPushButton::clicked, this, [this] { play(cb_sound->currentData().toString(), volume_); });
    btn_add = new QPushButton(QStringLiteral("+"));
    btn_add->setFixedSize(30, 30);
    btn_add->setToolTip(::tr("buddy.add_tooltip"));
    btn_add->setAccessibleName(::tr("buddy.add_tooltip"));
    btn_add->setFocusPolicy(Qt::TabFocus);
    // Return in the callsign field adds; no button may take it as the dialog's default.
    btn_preview->setAutoDefault(false);
    btn_add->setAutoDefault(false);
    btn_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #1a1a2a; font-weight: bold;"
                                          " font-size: 16px; }")
                               .arg(color("green")));
    connect(btn_add, &QPushButton::clicked, this, &BuddySetupDialog::add_buddy);
    top->addWidget(e_call, 1);
    top->addWidget(cb_sound);
    top->addWidget(btn_preview);
    top->addWidget(btn_add);
    v->addLayout(top);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    auto* scroll = new QScrollArea;
    // Lets the rows widget follow the viewport's width and grow as rows are added later.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(::tr("buddy.setup_title"));
    rows = new QWidget;
    rows_layout_ = new QVBoxLayout(rows);
    scroll->setWidget(rows);
    v->addWidget(scroll, 1);
    auto* hint = new QLabel(QStringLiteral("💡 ") + ::tr("buddy.suffix_hint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    v->addWidget(hint);
    // Fills the rows without calling _changed, so opening the dialog reports nothing. rows_layout_
    // must exist by now.
    _rebuild_rows();
}

QComboBox* BuddySetupDialog::_sound_combo(int width) const {
    auto* combo = new QComboBox;
    combo->setFixedWidth(width);
    // The key travels as item data beside the visible label, so handlers read currentData and
    // stored sounds are found with findData.
    for (const BuddySound& s : BUDDY_SOUNDS) combo->addItem(s.label, s.key);
    return combo;
}

// Trims and upper-cases the typed callsign, so " n0call " is stored as "N0CALL". Empty input does
// nothing; a callsign already in the list only clears the field, with no report and no second
// entry.
void BuddySetupDialog::add_buddy() {
    const QString call = e_call->text().trimmed().toUpper();
    if (call.isEmpty()) return;
    if (_find(call)) {
        e_call->clear();
        return;
    }
    Buddy b;
    b.call = call;
    const QString sound = cb_sound->currentData().toString();
    // With no key selected, the new entry keeps the sound that Buddy starts with.
    if (!sound.isEmpty()) b.sound = sound;
    buddies_.push_back(b);
    _changed();
    e_call->clear();
    _rebuild_rows();
}

// Removes every entry whose callsign matches without regard to case, so "n0call" and "N0CALL" go
// together, whereas _find stops at the first. The list is reported and the rows are rebuilt even
// if nothing matched.
void BuddySetupDialog::remove_buddy(const QString& call) {
    buddies_.erase(std::remove_if(buddies_.begin(), buddies_.end(),
                                  [&](const Buddy& b) { return b.call.toUpper() == call.toUpper(); }),
                   buddies_.end());
    _changed();
    _rebuild_rows();
}

// The pointer leads into buddies_ and lasts only until an entry is added or removed, so use it at
// once and don't store it. Null means that no entry has this callsign.
Buddy* BuddySetupDialog::_find(const QString& call) {
    for (Buddy& b : buddies_)
        if (b.call.toUpper() == call.toUpper()) return &b;
    return nullptr;
}

void BuddySetupDialog::_changed() {
    emit buddies_changed(buddies_);
}

void BuddySetupDialog::_rebuild_rows() {
    // takeAt only detaches an item, so the widget and the item are deleted separately. For the
    // stretch at the end widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = rows_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int count = 0;
    for (const Buddy& entry : buddies_) {
        if (!shown(entry)) continue;
        ++count;
        // A copy for the lambdas below, which live on after this loop and its reference to the
        // entry.
        const QString call = entry.call;
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("buddy_row"));
        // The object name keeps the border to the row itself: QLabel derives from QFrame, so a
        // plain QFrame rule would frame the callsign as well.
        row->setStyleSheet(QStringLiteral("QFrame#buddy_row { background: %1; border: 1px solid %2;"
                                          " border-radius: 6px; }")
                               .arg(color("bg_card"), color("border")));
        auto* h = new QHBoxLayout(row);
        auto* name = new QLabel;
        show_outside(name, call);  // typed or migrated: shown as text
        QFont mono(QStringLiteral("monospace"), 12);
        mono.setStyleHint(QFont::Monospace);
        mono.setBold(true);
        name->setFont(mono);
        name->setMinimumWidth(100);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(color("accent_cyan")));
        h->addWidget(name, 1);
        QComboBox* sound = _sound_combo(160);
        // A stored key that the combo lacks gives -1: the combo then stays on its first item,
        // while the entry keeps its old key until another sound is chosen.
        const int i = sound->findData(entry.sound);
        if (i >= 0) sound->setCurrentIndex(i);
        sound->setAccessibleName(::tr("buddy.row_sound", {{"call", call}}));
        // Connected after the index is set, so building a row reports no change. The handler does
        // not rebuild the rows: the combo already shows the choice, and a rebuild would delete it
        // while it is in use.
        connect(sound, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, call, sound] {
            if (Buddy* b = _find(call)) {
                b->sound = sound->currentData().toString();
                _changed();
            }
        });
        h->addWidget(sound);
        auto* preview = new QPushButton(QStringLiteral("▶"));
        preview->setFixedSize(26, 26);
        // Buttons in a dialog are auto-default unless told otherwise, so each new row has to opt
        // out as the two upper buttons do.
        preview->setAutoDefault(false);
        preview->setToolTip(::tr("buddy.preview"));
        preview->setAccessibleName(::tr("buddy.row_preview", {{"call", call}}));
        connect(preview, &QPushButton::clicked, this,
                [this, sound] { play(sound->currentData().toString(), volume_); });
        h->addWidget(preview);
        auto* notify = new QCheckBox(QStringLiteral("🔔"));
        notify->setChecked(entry.enabled);
        notify->setToolTip(::tr("buddy.sound_toggle"));
        notify->setAccessibleName(::tr("buddy.row_notify", {{"call", call}}));
        // The lookup may find nothing, in which case the toggle changes and reports nothing.
        connect(notify, &QCheckBox::toggled, this, [this, call](bool on) {
            if (Buddy* b = _find(call)) {
                b->enabled = on;
                _changed();
            }
        });
        h->addWidget(notify);
        auto* remove = new QPushButton(QStringLiteral("🗑"));
        remove->setFixedSize(26, 26);
        remove->setAutoDefault(false);
        remove->setToolTip(::tr("buddy.remove", {{"call", call}}));
        remove->setAccessibleName(::tr("buddy.row_delete", {{"call", call}}));
        remove->setStyleSheet(QStringLiteral("QPushButton:hover { background: rgba(231, 76, 60, 0x30); }"));
        connect(remove, &QPushButton::clicked, this, [this, call] { remove_buddy(call); });
        h->addWidget(remove);
        rows_layout_->addWidget(row);
    }
    // Counts displayed rows, not entries: a list holding just a "{call}" entry also gets the empty
    // notice.
    if (count == 0) {
        auto* empty = new QLabel(::tr("buddy.empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("buddy_empty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
        rows_layout_->addWidget(empty);
    }
    // Takes up the spare height so that the rows stay at the top; the clearing loop removes it
    // again on the next rebuild.
    rows_layout_->addStretch();
}

}  // namespace orvenda
