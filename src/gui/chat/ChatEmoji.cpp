/*
 * Holds the emoji table and builds the chat window's picker popup from it. EMOJIS() supplies the
 * picker's whole content: each category becomes a heading with a grid of buttons below it, in
 * table order. A click puts the chosen string into the window's input field and closes the popup.
 * The popup is built anew on each opening and deleted on closing, and emoji_popup is the state
 * that links one call to the next.
 */
#include "gui/chat/ChatEmoji.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/Constants.h"
#include "gui/chat/ChatWindow.h"

namespace orvenda {

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and callers need no copy. Entries are strings, not single characters: many emoji take more than
// one QChar, and a few entries are digits. The category names appear in the picker exactly as
// written here, without a lookup through tr().
const QVector<QPair<QString, QStringList>>& EMOJIS() {
    // clang-format off
    static const QVector<QPair<QString, QStringList>> table = {
    {QStringLiteral("Smileys"), {QStringLiteral("😀"), QStringLiteral("😃"), QStringLiteral("😄"), QStringLiteral("😁"), QStringLiteral("😆"), QStringLiteral("😂"), QStringLiteral("🤣"), QStringLiteral("😊"), QStringLiteral("😇"), QStringLiteral("🙂"), QStringLiteral("😉"), QStringLiteral("😍"), QStringLiteral("🥰"), QStringLiteral("😘"), QStringLiteral("😗"), QStringLiteral("😙"), QStringLiteral("🤩"), QStringLiteral("😎"), QStringLiteral("🤔"), QStringLiteral("🤨"), QStringLiteral("😏"), QStringLiteral("😜"), QStringLiteral("🤪"), QStringLiteral("😝"), QStringLiteral("🤗"), QStringLiteral("🤫"), QStringLiteral("🤭"), QStringLiteral("🙄"), QStringLiteral("😴"), QStringLiteral("🥳"), QStringLiteral("🤓"), QStringLiteral("🧐"), QStringLiteral("😋"), QStringLiteral("😛"), QStringLiteral("🫢"), QStringLiteral("🤑"), QStringLiteral("🤠"), QStringLiteral("😈"), QStringLiteral("👻")}},
    {QStringLiteral("Gesten"), {QStringLiteral("🫡"), QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("👋"), QStringLiteral("🤝"), QStringLiteral("✌️"), QStringLiteral("🤞"), QStringLiteral("👏"), QStringLiteral("🙏"), QStringLiteral("💪"), QStringLiteral("🤙"), QStringLiteral("☝️"), QStringLiteral("✊"), QStringLiteral("🤘"), QStringLiteral("🖖"), QStringLiteral("👌"), QStringLiteral("🫶"), QStringLiteral("🤏"), QStringLiteral("👈"), QStringLiteral("👉"), QStringLiteral("👆"), QStringLiteral("👇"), QStringLiteral("🖐️"), QStringLiteral("✋"), QStringLiteral("🤚"), QStringLiteral("👊"), QStringLiteral("🤛"), QStringLiteral("🤜"), QStringLiteral("🫰"), QStringLiteral("🤌"), QStringLiteral("👐"), QStringLiteral("🙌")}},
    {QStringLiteral("Traurig"), {QStringLiteral("😢"), QStringLiteral("😭"), QStringLiteral("😱"), QStringLiteral("😡"), QStringLiteral("🤬"), QStringLiteral("😤"), QStringLiteral("😰"), QStringLiteral("😥"), QStringLiteral("😓"), QStringLiteral("🤮"), QStringLiteral("🤒"), QStringLiteral("😵"), QStringLiteral("🥴"), QStringLiteral("😬"), QStringLiteral("🫣"), QStringLiteral("🫠"), QStringLiteral("😷"), QStringLiteral("🤧"), QStringLiteral("😲"), QStringLiteral("😳"), QStringLiteral("🥺"), QStringLiteral("😦"), QStringLiteral("😧"), QStringLiteral("😨"), QStringLiteral("😩"), QStringLiteral("😫"), QStringLiteral("😖"), QStringLiteral("😣"), QStringLiteral("😞"), QStringLiteral("😔"), QStringLiteral("🥱"), QStringLiteral("😑")}},
    {QStringLiteral("Tiere"), {QStringLiteral("🙈"), QStringLiteral("🙉"), QStringLiteral("🙊"), QStringLiteral("🐶"), QStringLiteral("🐱"), QStringLiteral("🐭"), QStringLiteral("🐹"), QStringLiteral("🐰"), QStringLiteral("🦊"), QStringLiteral("🐻"), QStringLiteral("🐼"), QStringLiteral("🐨"), QStringLiteral("🦁"), QStringLiteral("🐮"), QStringLiteral("🐷"), QStringLiteral("🐸"), QStringLiteral("🐵"), QStringLiteral("🐔"), QStringLiteral("🐧"), QStringLiteral("🐦"), QStringLiteral("🦅"), QStringLiteral("🦆"), QStringLiteral("🐍"), QStringLiteral("🐢"), QStringLiteral("🐠"), QStringLiteral("🐬"), QStringLiteral("🐳"), QStringLiteral("🦋"), QStringLiteral("🐛"), QStringLiteral("🐝"), QStringLiteral("🐞"), QStringLiteral("🦄")}},
    {QStringLiteral("Symbole"), {QStringLiteral("❤️"), QStringLiteral("🧡"), QStringLiteral("💛"), QStringLiteral("💚"), QStringLiteral("💙"), QStringLiteral("💜"), QStringLiteral("🖤"), QStringLiteral("🤍"), QStringLiteral("🤎"), QStringLiteral("💔"), QStringLiteral("❣️"), QStringLiteral("💕"), QStringLiteral("💞"), QStringLiteral("💓"), QStringLiteral("💗"), QStringLiteral("💖"), QStringLiteral("🔥"), QStringLiteral("⭐"), QStringLiteral("💯"), QStringLiteral("✅"), QStringLiteral("❌"), QStringLiteral("⚡"), QStringLiteral("🎉"), QStringLiteral("🏆"), QStringLiteral("💡"), QStringLiteral("🔑"), QStringLiteral("🎵"), QStringLiteral("💎"), QStringLiteral("🔔"), QStringLiteral("💬"), QStringLiteral("💤"), QStringLiteral("🚫")}},
    {QStringLiteral("Funk"), {QStringLiteral("📻"), QStringLiteral("🎙️"), QStringLiteral("📡"), QStringLiteral("🗼"), QStringLiteral("🌍"), QStringLiteral("⚙️"), QStringLiteral("🔧"), QStringLiteral("🛠️"), QStringLiteral("💻"), QStringLiteral("📱"), QStringLiteral("🔋"), QStringLiteral("📶"), QStringLiteral("🖥️"), QStringLiteral("⌨️"), QStringLiteral("🔌"), QStringLiteral("💾"), QStringLiteral("📺"), QStringLiteral("📷"), QStringLiteral("🔭"), QStringLiteral("🧭"), QStringLiteral("73"), QStringLiteral("55"), QStringLiteral("88"), QStringLiteral("🆑")}},
    {QStringLiteral("Wetter"), {QStringLiteral("☀️"), QStringLiteral("🌧️"), QStringLiteral("⛈️"), QStringLiteral("❄️"), QStringLiteral("🌈"), QStringLiteral("🌪️"), QStringLiteral("🌡️"), QStringLiteral("☁️"), QStringLiteral("🌙"), QStringLiteral("⛅"), QStringLiteral("🌊"), QStringLiteral("🏔️"), QStringLiteral("🌸"), QStringLiteral("🍀"), QStringLiteral("🌲"), QStringLiteral("🌺"), QStringLiteral("🌻"), QStringLiteral("🍁"), QStringLiteral("🌴"), QStringLiteral("🌵"), QStringLiteral("🐾"), QStringLiteral("🍄"), QStringLiteral("🌿"), QStringLiteral("☘️")}},
    {QStringLiteral("Essen"), {QStringLiteral("🍺"), QStringLiteral("☕"), QStringLiteral("🍕"), QStringLiteral("🍔"), QStringLiteral("🎂"), QStringLiteral("🥂"), QStringLiteral("🍷"), QStringLiteral("🥨"), QStringLiteral("🍻"), QStringLiteral("🥩"), QStringLiteral("🍟"), QStringLiteral("🌮"), QStringLiteral("🍰"), QStringLiteral("🍫"), QStringLiteral("🍿"), QStringLiteral("🧁"), QStringLiteral("🥪"), QStringLiteral("🌭"), QStringLiteral("🍗"), QStringLiteral("🥓"), QStringLiteral("🧀"), QStringLiteral("🍳"), QStringLiteral("🥗"), QStringLiteral("🍜"), QStringLiteral("🍣"), QStringLiteral("🍱"), QStringLiteral("🍩"), QStringLiteral("🍪"), QStringLiteral("🍦"), QStringLiteral("🥤"), QStringLiteral("🍵"), QStringLiteral("🧃")}},
    {QStringLiteral("Reisen"), {QStringLiteral("🚗"), QStringLiteral("🚕"), QStringLiteral("🚌"), QStringLiteral("🚑"), QStringLiteral("🚒"), QStringLiteral("✈️"), QStringLiteral("🚀"), QStringLiteral("🚁"), QStringLiteral("🛸"), QStringLiteral("🚂"), QStringLiteral("🚢"), QStringLiteral("⛵"), QStringLiteral("🚲"), QStringLiteral("🏍️"), QStringLiteral("🛵"), QStringLiteral("⛽"), QStringLiteral("🏠"), QStringLiteral("🏢"), QStringLiteral("🏥"), QStringLiteral("⛪"), QStringLiteral("🏰"), QStringLiteral("🗽"), QStringLiteral("🗻"), QStringLiteral("🏖️"), QStringLiteral("🎡"), QStringLiteral("🎢"), QStringLiteral("⚓"), QStringLiteral("🚧"), QStringLiteral("🚦"), QStringLiteral("🗺️"), QStringLiteral("🧳"), QStringLiteral("🏕️")}},
    {QStringLiteral("Sonstiges"), {QStringLiteral("⚽"), QStringLiteral("🏈"), QStringLiteral("🎯"), QStringLiteral("🎮"), QStringLiteral("🎸"), QStringLiteral("🎹"), QStringLiteral("🎁"), QStringLiteral("🕐"), QStringLiteral("⏰"), QStringLiteral("📸"), QStringLiteral("🎬"), QStringLiteral("🤖"), QStringLiteral("👀"), QStringLiteral("👁️"), QStringLiteral("🧠"), QStringLiteral("💀"), QStringLiteral("🎭"), QStringLiteral("🎨"), QStringLiteral("🧩"), QStringLiteral("♟️"), QStringLiteral("🎲"), QStringLiteral("🎰"), QStringLiteral("🏅"), QStringLiteral("🎖️"), QStringLiteral("📝"), QStringLiteral("📌"), QStringLiteral("📎"), QStringLiteral("✏️"), QStringLiteral("🔒"), QStringLiteral("🔓"), QStringLiteral("💰"), QStringLiteral("⚖️")}},
    };
    // clang-format on
    return table;
}

// Opens the picker, or closes it when it is already open. It returns as soon as the popup is
// shown; the choice arrives later, through the clicked handler of one of the buttons.
void ChatWindow::_toggle_emoji_picker() {
    // Nothing in this function clears emoji_popup, so the toggle depends on the pointer turning
    // null by itself once the closed popup has been deleted.
    if (emoji_popup) {
        emoji_popup->close();
        return;
    }
    // A Qt::Popup window closes on a click outside it, so the picker can vanish without a second
    // call to this method.
    auto* pop = new QFrame(this, Qt::Popup);
    pop->setObjectName(QStringLiteral("emoji_picker"));
    // Closing also deletes the frame, and with it the scroll area, labels and buttons parented
    // below it. Without this each opening would leave a hidden picker behind until the window
    // itself is destroyed.
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->setFixedSize(300, 320);
    // The object names limit the rules: QLabel and QScrollArea are QFrames too, so a plain QFrame
    // selector would draw the border around every heading as well. The colours are read at each
    // opening.
    pop->setStyleSheet(QStringLiteral("QFrame#emoji_picker { background: %1; border: 1px solid %2; }"
                                      "QScrollArea, QWidget#emoji_body { background: %1; border: none; }"
                                      "QPushButton { border: none; font-size: 16px; color: %3; background: %1; }"
                                      "QPushButton:hover { background: %2; }")
                           .arg(color("bg_card"), color("border"), color("text")));
    emoji_popup = pop;
    auto* outer = new QVBoxLayout(pop);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* scroll = new QScrollArea(pop);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body follows the width of the viewport, so only the height scrolls. Eight buttons of 32
    // pixels need 256, which leaves 40 of the 296 pixels inside the outer margins for the body's
    // own margins and the vertical scroll bar.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("emoji_body"));
    auto* v = new QVBoxLayout(body);
    for (const auto& [category, emoji] : EMOJIS()) {
        auto* title = new QLabel(category, body);
        title->setStyleSheet(QStringLiteral("font-weight: bold; color: %1; font-size: 9px;").arg(color("text_dim")));
        v->addWidget(title);
        // The grid has no parent until addLayout() below hands it to the body's layout, so the
        // buttons are given body as their parent directly.
        auto* grid = new QGridLayout;
        grid->setSpacing(0);
        for (int i = 0; i < emoji.size(); ++i) {
            auto* b = new QPushButton(emoji[i], body);
            b->setFixedSize(32, 32);
            b->setAccessibleName(emoji[i]);
            // The string is copied into the handler because the loop variables are gone when the
            // click comes; the init-capture is also needed because a C++17 lambda cannot capture a
            // structured binding by name. The raw pop pointer holds, since the button lives inside
            // that popup and cannot be clicked after it is gone.
            connect(b, &QPushButton::clicked, this, [this, pop, e = emoji[i]] {
                // The text goes in at the cursor and replaces a selection, so an emoji can be
                // placed in the middle of a message already typed.
                input->insert(e);
                input->setFocus();
                // One choice ends the picker. Closing from inside the button's own handler works
                // because Qt defers the deletion to the event loop; deleting pop directly here
                // would destroy the button while its signal is still being delivered.
                pop->close();
            });
            // Rows of eight, filled from left to right: index 10 lands in row 1, column 2. A
            // change to the number of columns must fit the popup's fixed width.
            grid->addWidget(b, i / 8, i % 8);
        }
        v->addLayout(grid);
    }
    // Set only after the body has its layout and content, as QScrollArea expects; from here on the
    // scroll area owns the body.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // A popup is a window of its own, so move() takes screen coordinates. With a height of 320 and
    // an offset of -325, the picker ends 5 pixels above the top edge of the button; a change of
    // the height needs the same change here.
    pop->move(btn_emoji->mapToGlobal(QPoint(0, -325)));
    pop->show();
}

}  // namespace orvenda
