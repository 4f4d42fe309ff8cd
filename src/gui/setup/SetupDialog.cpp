/*
 * Builds the modal settings dialog: a donate button on top, a scrolled column of field groups, and
 * below it the refusal message and the save button. The constructor copies the settings, creates
 * the widgets in _build() and then fills them in _load_settings(); the order is fixed, because the
 * widget pointers have no value before _build() has run. _build() hands one vertical layout to the
 * _build_* methods, whose call order is the order of the groups on the page. Questions and browser
 * pages go through options_.prompts and log lines through options_.hub, so a caller can replace or
 * leave out what lies outside the dialog.
 */
#include "gui/setup/SetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/PanelStyles.h"
#include "gui/setup/NoScrollFilter.h"
#include "i18n/Lang.h"
#include "settings/SetupRules.h"

namespace orvenda {

// Fills the four prompts with Qt's modal dialogs and the desktop's browser. SetupOptions uses this
// set by default; the lambdas capture nothing, so the result can be copied and kept freely.
SetupPrompts SetupPrompts::standard() {
    SetupPrompts p;
    p.ask_text = [](QWidget* parent, const QString& title, const QString& label,
                    bool hidden) -> std::optional<QString> {
        // `ok` separates a cancelled prompt from one confirmed with nothing typed: the first
        // returns nullopt, the second an empty string. Callers such as _on_dev_toggled() treat the
        // two differently.
        bool ok = false;
        const QString text =
            QInputDialog::getText(parent, title, label, hidden ? QLineEdit::Password : QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    p.confirm = [](QWidget* parent, const QString& title, const QString& text) {
        // No is the default button, so pressing Enter without reading declines. Only an explicit
        // Yes gives true.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    p.warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };
    p.open_url = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    return p;
}

namespace {

QLabel* dim_label(const QString& text, int px = 11) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color("text_dim")).arg(px));
    return l;
}

// The label of a form row doubles as the field's accessible name.
void add_row(QFormLayout* form, const QString& label, QWidget* field, const QString& name = QString()) {
    // The name goes to the screen reader without the colon, which is added to the visible label
    // only. A caller passes `name` when the field needs a spoken name other than its label.
    field->setAccessibleName(name.isEmpty() ? label : name);
    form->addRow(label + QLatin1Char(':'), field);
}

// Puts the widgets side by side without margins, so that the row lines up with single fields.
// Neither the row nor its widgets have an owner yet: the caller must add the row to an installed
// layout or give it to holder().
QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) row->addWidget(w);
    return row;
}

// Wraps a layout in a widget so that it can be added as one form field. setLayout() makes the new
// widget the parent of the layout and of the widgets in it; the form that takes the holder then
// owns them all.
QWidget* holder(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

}  // namespace

// The settings are copied, so edits stay in the dialog until the caller fetches them. The wheel
// filter is a child of the dialog and is deleted with it.
SetupDialog::SetupDialog(QWidget* parent, const Settings& settings, SetupOptions options)
    : QDialog(parent), settings_(settings), options_(std::move(options)), no_scroll_(new NoScrollFilter(this)) {
    // Kept before the widgets exist, because the font slider's handler overwrites
    // settings_.display.font_scale on each change. Read any later, this could already be a
    // previewed value and no longer the scale the dialog was opened with.
    _original_font_scale = settings_.display.font_scale;
    _build();
    _load_settings();
}

// Makes a titled group and returns its form layout through `form`. The box has no parent until the
// caller adds it to the page, which the _build_* methods do in the same statement. A second call
// with the same variable redirects later rows to the new group.
QGroupBox* SetupDialog::_group(const QString& title, QFormLayout*& form) {
    auto* g = new QGroupBox(title);
    g->setAccessibleName(title);
    form = new QFormLayout(g);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A row too wide for the dialog puts its field below the label instead of widening the page.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return g;
}

// A check box whose long text wraps beside it instead of widening the page; a click on the text toggles it.
QWidget* SetupDialog::_wrapped_check(QCheckBox* box, const QString& text, const char* colour) {
    box->setAccessibleName(text);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // A check box cannot wrap its own text, so the text sits in a separate label. The buddy link
    // ties that label to the box it describes.
    label->setBuddy(box);
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(color(colour)));
    // A label does not react to clicks itself, so the dialog watches it. The event filter is given
    // only the watched object; check_labels_ leads from there to the box.
    label->installEventFilter(this);
    check_labels_.insert(label, box);
    auto* row = row_of({box, label});
    // Item 1 is the label: it takes the spare width and wraps within it, while the box keeps its
    // natural size.
    row->setStretch(1, 1);
    return holder(row);
}

void SetupDialog::_build() {
    setWindowTitle(QStringLiteral("⚙️ ") + ::tr("settings.title"));
    setModal(true);
    setMinimumSize(480, 500);
    resize(480, 650);
    // The six colours are filled in by one arg() call, and the indicator style is appended only
    // afterwards, so a percent sign in it is not taken for a placeholder. Style sheets set on
    // single widgets further down take precedence over these rules.
    setStyleSheet(
        QStringLiteral("QDialog { background: %1; color: %2; }"
                       "QLabel, QCheckBox { color: %2; background: transparent; }"
                       "QLineEdit, QSpinBox, QComboBox { background: %3; color: %2; border: 1px solid %4;"
                       " border-radius: 4px; padding: 8px; }"
                       "QLineEdit:focus, QSpinBox:focus, QComboBox:focus, QSlider:focus { border: 2px solid %5; }"
                       "QCheckBox:focus, QPushButton:focus { outline: 2px solid %5; }"
                       "QGroupBox { border: 1px solid %4; border-radius: 8px; margin-top: 14px; padding-top: 10px;"
                       " font-weight: bold; color: %2; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
                       "QPushButton { background: %6; color: #1a1a2a; border-radius: 4px; padding: 6px 10px; }"
                       "QPushButton:hover { background: #27ae60; }"
                       "QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
            .arg(color("bg"), color("text"), color("bg_dark"), color("border"), color("accent_cyan"), color("green")) +
        check_indicator_style());

    auto* root = new QVBoxLayout(this);
    btn_donate = new QPushButton(QStringLiteral("💳 ") + ::tr("settings.donate_label"));
    btn_donate->setAccessibleName(::tr("settings.donate_label"));
    btn_donate->setStyleSheet(
        QStringLiteral("QPushButton { background: #0070ba; color: white; font-weight: bold;"
                       " font-size: 12px; } QPushButton:hover { background: #005ea6; }"));
    // Without a donation address the button is created but hidden, so btn_donate is a valid
    // pointer either way.
    btn_donate->setVisible(!network().donation_url.empty());
    // The prompts and the address are looked up at the click, not here. Prompts given to
    // set_prompts() after the construction are therefore used.
    connect(btn_donate, &QPushButton::clicked, this,
            [this] { options_.prompts.open_url(QString::fromStdString(network().donation_url)); });
    root->addLayout(row_of({btn_donate}));
    // Fetches the row just added and appends an expanding spacer, which keeps the button at its
    // natural width on the left. It must directly follow addLayout(), because the row is found as
    // the last item of `root`.
    root->itemAt(root->count() - 1)->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));

    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The content follows the width of the view, and with this bar off anything wider would be cut
    // and out of reach. That is why form rows wrap, long check box texts have their own label and
    // the profile bar takes two lines. A new row must also fit the minimum width of 480 px less
    // the margins.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(::tr("settings.title"));
    scroll->setFocusPolicy(Qt::NoFocus);  // the fields are the stops, not the page around them
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(15, 15, 15, 15);
    v->setSpacing(12);

    // Profile bar.
    profile_combo = new QComboBox;
    profile_combo->setMinimumWidth(160);
    profile_combo->setAccessibleName(::tr("profile.label"));
    btn_profile_new = new QPushButton(::tr("profile.new"));
    btn_profile_new->setAccessibleName(::tr("profile.new"));
    btn_profile_delete = new QPushButton(::tr("profile.delete"));
    btn_profile_delete->setAccessibleName(::tr("acc.profile_delete"));
    btn_profile_delete->setStyleSheet(QStringLiteral("color: %1;").arg(color("red")));
    // Two lines, so the bar never makes the page wider than the dialog.
    auto* profile_row =
        row_of({new QLabel(QStringLiteral("📋 ") + ::tr("profile.label") + QLatin1Char(':')), profile_combo});
    profile_row->setStretch(1, 1);
    v->addLayout(profile_row);
    auto* profile_buttons = row_of({btn_profile_new, btn_profile_delete});
    // The stretch in front pushes both buttons to the right edge.
    profile_buttons->insertStretch(0, 1);
    v->addLayout(profile_buttons);
    // The list is still empty here. The first entry added to an empty combo box becomes current
    // and emits this signal, so code that fills the list reaches _on_profile_selected() unless it
    // blocks the signals.
    connect(profile_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &SetupDialog::_on_profile_selected);
    connect(btn_profile_new, &QPushButton::clicked, this, &SetupDialog::_save_profile_as);
    connect(btn_profile_delete, &QPushButton::clicked, this, &SetupDialog::_delete_profile);

    _build_server(v);
    _build_identity(v);
    _build_location(v);
    _build_ptt(v);
    _build_audio(v);
    _build_display(v);
    _build_midi(v);
    _build_dev(v);
    // Takes the height left over in a tall window, so that the groups stay together at the top and
    // are not spread out.
    v->addStretch();
    scroll->setWidget(content);
    // The stretch of 1 gives spare height to the page. The message and the save button are outside
    // the scroll area and stay in view wherever the page is scrolled to.
    root->addWidget(scroll, 1);

    lbl_message = new QLabel;
    lbl_message->setWordWrap(true);
    lbl_message->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color("orange")));
    lbl_message->setAccessibleName(QStringLiteral("Hinweis"));
    lbl_message->hide();
    root->addWidget(lbl_message);
    btn_save = new QPushButton(::tr("settings.save"));
    btn_save->setAccessibleName(::tr("settings.save"));
    btn_save->setDefault(true);
    // Tab reaches the button, but a mouse click on it does not take the focus away from the field
    // being edited.
    btn_save->setFocusPolicy(Qt::TabFocus);
    connect(btn_save, &QPushButton::clicked, this, &SetupDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn_save);
    root->addLayout(bottom);

    // Must come after the groups are built and `content` has them as descendants: the filter goes
    // to the fields found now, and one added later would again change its value under the wheel.
    NoScrollFilter::install_below(content, no_scroll_);
}

void SetupDialog::_build_server(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🔌 ") + ::tr("settings.server"), f));
    e_host = new QLineEdit;
    add_row(f, ::tr("settings.host"), e_host);
    sp_port = new QSpinBox;
    sp_port->setRange(1, 65535);
    add_row(f, ::tr("settings.port"), sp_port);
    cb_live = new QComboBox;
    cb_live->setToolTip(::tr("settings.live_tooltip"));
    // Server names come from the installation file: plain item text, cleaned.
    for (const LiveServer& s : network().live_servers)
        cb_live->addItem(QStringLiteral("📡 ") + outside_text(QString::fromStdString(s.name)),
                         QString::fromStdString(s.key));
    cb_live->addItem(QStringLiteral("📡 ") + ::tr("settings.live_custom") + QStringLiteral("..."), QString());
    add_row(f, ::tr("settings.live_server"), cb_live);
    e_live_custom = new QLineEdit;
    e_live_custom->setPlaceholderText(::tr("settings.custom_placeholder"));
    e_live_custom->setAccessibleName(::tr("settings.live_custom"));
    // This row is not made with add_row(), because its label is kept as a member: label and field
    // can then be shown or hidden together.
    lbl_live_custom = new QLabel(::tr("settings.live_custom") + QLatin1Char(':'));
    f->addRow(lbl_live_custom, e_live_custom);
    // Connected after the list is filled, so the automatic selection of the first entry does not
    // call the handler.
    connect(cb_live, qOverload<int>(&QComboBox::currentIndexChanged), this, &SetupDialog::_on_live_changed);
    // The hint is refreshed from three fields: the host here, callsign and key in
    // _build_identity(), which are created later. Nothing in _build() writes to e_host, so the
    // handler cannot run before they exist.
    connect(e_host, &QLineEdit::textChanged, this, &SetupDialog::_update_call_hint);
}

// Builds two groups, access data and talkgroups. The second _group() call points `f` to the new
// form, so the order of the statements decides which group a row lands in.
void SetupDialog::_build_identity(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🔑 ") + ::tr("settings.auth"), f));
    e_call = new QLineEdit;
    add_row(f, ::tr("settings.callsign"), e_call);
    lbl_call_hint = dim_label(QString());
    // Replaces the whole style sheet set by dim_label(), which is why the font size is repeated
    // along with the new colour.
    lbl_call_hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("orange")));
    lbl_call_hint->hide();
    f->addRow(lbl_call_hint);
    e_key = new QLineEdit;
    e_key->setEchoMode(QLineEdit::Password);
    add_row(f, ::tr("settings.key"), e_key);
    e_sysop = new QLineEdit;
    e_sysop->setPlaceholderText(::tr("settings.sysop_placeholder"));
    add_row(f, ::tr("settings.sysop"), e_sysop);
    connect(e_call, &QLineEdit::textChanged, this, &SetupDialog::_update_call_hint);
    connect(e_key, &QLineEdit::textChanged, this, &SetupDialog::_update_call_hint);

    v->addWidget(_group(QStringLiteral("📻 ") + ::tr("settings.talkgroups"), f));
    sp_default_tg = new QSpinBox;
    sp_default_tg->setRange(1, 99999999);
    add_row(f, ::tr("tg.default"), sp_default_tg);
    e_monitor = new QLineEdit;
    e_monitor->setPlaceholderText(::tr("settings.monitor_placeholder"));
    add_row(f, ::tr("tg.monitor"), e_monitor);
    sp_idle = new QSpinBox;
    sp_idle->setRange(0, 600);
    sp_idle->setSuffix(QStringLiteral(" s"));
    add_row(f, ::tr("tg.idle_timeout"), sp_idle);
}

void SetupDialog::_build_location(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("📍 ") + ::tr("settings.location"), f));
    e_location = new QLineEdit;
    e_location->setPlaceholderText(::tr("settings.location_hint"));
    add_row(f, ::tr("settings.location"), e_location);
    e_locator = new QLineEdit;
    // The limit applies to text set by the program too: "AB12CDEF" would be kept as "AB12CD".
    e_locator->setMaxLength(6);
    e_locator->setPlaceholderText(QStringLiteral("JN58VD"));
    e_locator->setAccessibleName(::tr("settings.locator"));
    btn_calc_locator = new QPushButton(QStringLiteral("↻"));
    btn_calc_locator->setFixedWidth(35);
    btn_calc_locator->setToolTip(::tr("settings.calc_locator"));
    btn_calc_locator->setAccessibleName(::tr("settings.calc_locator"));
    f->addRow(::tr("settings.locator") + QLatin1Char(':'), holder(row_of({e_locator, btn_calc_locator})));
    // Latitude and longitude are free text without a validator, so code that reads them has to
    // cope with empty and non-numeric input.
    e_lat = new QLineEdit;
    e_lat->setPlaceholderText(QStringLiteral("48.145555"));
    add_row(f, ::tr("settings.latitude"), e_lat);
    e_lon = new QLineEdit;
    e_lon->setPlaceholderText(QStringLiteral("11.789497"));
    add_row(f, ::tr("settings.longitude"), e_lon);
    btn_map = new QPushButton(QStringLiteral("🌍 ") + ::tr("settings.gps_detect"));
    btn_map->setToolTip(::tr("settings.gps_tooltip"));
    btn_map->setAccessibleName(::tr("settings.gps_detect"));
    // Without a map address the button stays visible but disabled. A click only opens the page in
    // the browser; no position comes back from it, and the operator enters the coordinates by
    // hand.
    btn_map->setEnabled(!network().map_url.empty());
    f->addRow(btn_map);
    f->addRow(dim_label(QStringLiteral("💡 ") + ::tr("settings.gps_hint")));
    connect(btn_calc_locator, &QPushButton::clicked, this, &SetupDialog::_calc_locator);
    connect(btn_map, &QPushButton::clicked, this,
            [this] { options_.prompts.open_url(QString::fromStdString(network().map_url)); });
}

void SetupDialog::_build_ptt(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🎤 ") + ::tr("settings.ptt"), f));
    chk_ptt_toggle = new QCheckBox;
    f->addRow(_wrapped_check(chk_ptt_toggle, ::tr("settings.ptt_toggle_label")));
    cb_ptt_key = new QComboBox;
    // Each entry shows a translated word and stores the original one as data. Compare and save the
    // data, never the visible text, which changes with the language. The same holds for the time
    // list below.
    for (const QString& word : ptt_key_choices()) add_word(cb_ptt_key, word);
    cb_ptt_key->setAccessibleName(::tr("settings.key_label"));
    f->addRow(::tr("settings.key_label"), cb_ptt_key);
    btn_learn_ptt = new QPushButton(QStringLiteral("🎓 ") + ::tr("settings.learn_press"));
    // Checkable, so the button itself shows whether learning is on. The toggled signal also fires
    // when the program changes the state, and ending the learning by setChecked(false) runs
    // _learn_toggled() as a click does.
    btn_learn_ptt->setCheckable(true);
    btn_learn_ptt->setAccessibleName(::tr("settings.learn_key"));
    f->addRow(::tr("settings.learn_key"), btn_learn_ptt);
    cb_tot = new QComboBox;
    for (const char* word : {"AUS", "1 Min", "2 Min", "3 Min", "4 Min", "5 Min"}) add_word(cb_tot, QLatin1String(word));
    cb_tot->setAccessibleName(::tr("settings.tot_label"));
    f->addRow(::tr("settings.tot_label"), cb_tot);
    connect(btn_learn_ptt, &QPushButton::toggled, this, &SetupDialog::_learn_toggled);
    // Connected after the list is filled: a key chosen by name drops the learned key code, and the
    // first entry becoming current on its own is no such choice. Later selections by the program
    // do reach the handler.
    connect(cb_ptt_key, qOverload<int>(&QComboBox::currentIndexChanged), this, &SetupDialog::_on_ptt_key_chosen);
}

void SetupDialog::_build_audio(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🎚️ ") + ::tr("settings.audio"), f));
    cb_mic = new QComboBox;
    cb_mic->setAccessibleName(::tr("acc.microphone"));
    btn_mic_test = new QPushButton(::tr("settings.mic_test"));
    btn_mic_test->setFixedWidth(70);
    btn_mic_test->setAccessibleName(::tr("acc.mic_test"));
    f->addRow(::tr("settings.microphone") + QLatin1Char(':'), holder(row_of({cb_mic, btn_mic_test})));
    cb_speaker = new QComboBox;
    add_row(f, ::tr("settings.speaker"), cb_speaker);
    lbl_mic_status = dim_label(QString());
    lbl_mic_status->setAccessibleName(::tr("acc.mic_test_status"));
    f->addRow(lbl_mic_status);
    chk_audio_debug = new QCheckBox;
    f->addRow(_wrapped_check(chk_audio_debug, QStringLiteral("🔊 ") + ::tr("settings.audio_debug_label"), "orange"));
    // Must follow _wrapped_check(), which sets the accessible name to the full text with the
    // symbol; this replaces it with the plain words.
    chk_audio_debug->setAccessibleName(::tr("settings.audio_debug_label"));
    cb_bitrate = new QComboBox;
    const std::pair<const char*, int> rates[] = {{"settings.bw_narrow", 8000},    {"settings.bw_medium", 12000},
                                                 {"settings.bw_standard", 16000}, {"settings.bw_wide", 24000},
                                                 {"settings.bw_hifi", 32000},     {"settings.bw_max", 48000}};
    // The number is the entry's data and the translated text is for display only, so a stored
    // 16000 is found by its data whatever the language.
    for (const auto& [key, rate] : rates) cb_bitrate->addItem(::tr(key), rate);
    add_row(f, ::tr("settings.bandwidth"), cb_bitrate);
    chk_gate = new QCheckBox(QStringLiteral("🔇 ") + ::tr("settings.noise_gate"));
    chk_gate->setAccessibleName(::tr("settings.noise_gate"));
    chk_gate->setStyleSheet(QStringLiteral("color: %1;").arg(color("accent_cyan")));
    f->addRow(chk_gate);
    sl_gate = new QSlider(Qt::Horizontal);
    sl_gate->setRange(5, 80);
    name_with_value(sl_gate, ::tr("settings.threshold"), "acc.number");
    lbl_gate = new QLabel;
    lbl_gate->setFixedWidth(25);
    connect(sl_gate, &QSlider::valueChanged, lbl_gate, [this](int x) { lbl_gate->setNum(x); });
    f->addRow(::tr("settings.threshold") + QLatin1Char(':'), holder(row_of({sl_gate, lbl_gate})));
    f->addRow(dim_label(QStringLiteral("💡 ") + ::tr("settings.gate_hint")));
    connect(btn_mic_test, &QPushButton::clicked, this, &SetupDialog::_test_mic);
}

void SetupDialog::_build_display(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🖥️ ") + ::tr("settings.display"), f));
    cb_language = new QComboBox;
    for (const auto& [code, name] : LANGUAGES) cb_language->addItem(name, code);
    cb_language->setToolTip(QStringLiteral("App language / Sprache"));
    add_row(f, ::tr("settings.language"), cb_language);
    sl_font = new QSlider(Qt::Horizontal);
    sl_font->setRange(50, 200);
    sl_font->setSingleStep(10);
    sl_font->setPageStep(25);
    sl_font->setMinimumSize(140, 24);
    name_with_value(sl_font, ::tr("settings.font_scale_label"), "acc.percent");
    sp_font = new QSpinBox;
    sp_font->setRange(50, 200);
    sp_font->setSingleStep(10);
    sp_font->setSuffix(QStringLiteral(" %"));
    sp_font->setFixedWidth(70);
    sp_font->setStyleSheet(QStringLiteral("padding: 2px;"));  // the number and its " %" fit the 70 px
    sp_font->setAccessibleName(::tr("acc.font_scale_percent"));
    f->addRow(::tr("settings.font_scale_label"), holder(row_of({sl_font, sp_font})));
    // Slider and number field drive each other. The loop ends because setValue() with the current
    // value emits nothing: the slider at 120 sets the field to 120, the field sets the slider to
    // 120, and that changes nothing. Both need the same range of 50 to 200, or the clamping of one
    // would pull the other back.
    connect(sl_font, &QSlider::valueChanged, sp_font, &QSpinBox::setValue);
    connect(sp_font, qOverload<int>(&QSpinBox::valueChanged), sl_font, &QSlider::setValue);
    // Connected to the slider only, since a change in the number field arrives through it; the
    // preview thus runs once per change. The copy in settings_ is changed at once, before any
    // confirm, which is why the constructor keeps the original scale.
    connect(sl_font, &QSlider::valueChanged, this, [this](int value) {
        settings_.display.font_scale = value;
        if (options_.preview_font) options_.preview_font(value);
    });
    f->addRow(dim_label(QStringLiteral("💡 ") + ::tr("settings.font_hint")));
    f->addRow(dim_label(QStringLiteral("💡 ") + ::tr("settings.lang_hint")));
    chk_tts = new QCheckBox(QStringLiteral("🗣️ ") + ::tr("a11y.tts_enable"));
    chk_tts->setToolTip(::tr("a11y.tts_tooltip"));
    chk_tts->setAccessibleName(::tr("a11y.tts_enable"));
    sl_tts_volume = new QSlider(Qt::Horizontal);
    sl_tts_volume->setRange(0, 100);
    name_with_value(sl_tts_volume, ::tr("a11y.volume_slider"), "acc.percent");
    lbl_tts_volume = new QLabel;
    connect(sl_tts_volume, &QSlider::valueChanged, lbl_tts_volume,
            [this](int x) { lbl_tts_volume->setText(QStringLiteral("%1%").arg(x)); });
    f->addRow(holder(row_of({chk_tts, new QLabel(QStringLiteral("🔊")), sl_tts_volume, lbl_tts_volume})));
}

void SetupDialog::_build_dev(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🔧 ") + ::tr("settings.dev_mode"), f));
    chk_dev = new QCheckBox;
    f->addRow(_wrapped_check(chk_dev, ::tr("settings.dev_check"), "orange"));
    f->addRow(dim_label(QStringLiteral("⚠️ ") + ::tr("settings.dev_hint")));
    lbl_build = dim_label(BUILD_INFO);
    set_accessible_value(lbl_build, "version", reader_text(BUILD_INFO));
    lbl_build->setAlignment(Qt::AlignCenter);
    f->addRow(lbl_build);
    // `toggled` also fires when the program sets the box, which would open the password prompt.
    // Code that only wants to show a state has to use _set_dev(), which blocks the signal.
    connect(chk_dev, &QCheckBox::toggled, this, &SetupDialog::_on_dev_toggled);
}

// Without a hub the line is dropped, so callers need no check of their own.
void SetupDialog::_log(const QString& text, const char* level) const {
    if (options_.hub) emit options_.hub->log(text, QLatin1String(level));
}

}  // namespace orvenda
