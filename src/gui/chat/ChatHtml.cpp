/*
 * Builds the markup of the chat views as strings, without keeping any state between calls. Message
 * text goes through chat_text_html and short values through chat_name_html; bubble_html then joins
 * header, quote, content and reaction line into one table, with the read mark in a second row.
 * Clickable parts carry their action in the link target, as a prefix such as "rmsg:", "dm:" or
 * "ack:" followed by the value the action needs, so a changed prefix must be changed in the code
 * that handles the click too.
 */
#include "gui/chat/ChatHtml.h"

#include <QRegularExpression>

#include "base/Constants.h"
#include "gui/OutsideText.h"
#include "i18n/Lang.h"

namespace orvenda {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file. It is filled during start-up, so the initialisers
// of other global objects must not read it.
const QStringList QUICK_REACTIONS = {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                     QStringLiteral("😮"), QStringLiteral("👎"),      QStringLiteral("🔥")};

QString chat_text_html(const QString& text, int max_chars) {
    // Cut first (bounded work for any size), then clean each line: outside_text makes control characters
    // visible, and a line break is one, so lines are cleaned one by one and joined with <br>.
    QString cut = text.left(max_chars);
    // Measured on the original text, because the cut copy no longer tells whether something was
    // dropped. A text of exactly max_chars gets no "…".
    const bool longer = text.size() > max_chars;
    // Makes a Windows line end one break: "a\r\nb" becomes "a<br>b". Otherwise the "\r" would stay
    // at the end of the line and be made visible as a control character.
    cut.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = cut.split(QLatin1Char('\n'));
    // Each line is escaped before the join, so the <br> added afterwards remains markup while a
    // "<br>" typed by a sender shows as text.
    for (QString& line : lines) line = outside_text(line, max_chars).toHtmlEscaped();
    QString out = lines.join(QStringLiteral("<br>"));
    if (longer) out += QStringLiteral("…");
    return out;
}

QString chat_name_html(const QString& text, int max_chars) {
    return outside_html(text, max_chars);
}

QString linkify_urls(const QString& escaped) {
    static const QRegularExpression url(QStringLiteral("https?://[^\\s<>&;]+(?:&amp;[^\\s<>&;]+)*"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    int last = 0;
    auto it = url.globalMatch(escaped);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += escaped.mid(last, m.capturedStart() - last);
        const QString target = m.captured();
        QString shown = target;
        // Unescaped before the cut, so "&amp;" counts as one character and is never cut in half. A
        // shown text of 61 characters becomes 57 plus "...", again 60.
        shown.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (shown.size() > 60) shown = shown.left(57) + QStringLiteral("...");
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%20" in the address could be taken for a marker.
        out += QStringLiteral("<a href=\"%1\" style=\"color:#22d3ee; text-decoration:underline;\">%2</a>")
                   .arg(target, shown.toHtmlEscaped());
        last = m.capturedEnd();
    }
    out += escaped.mid(last);
    return out;
}

// Looks at the prefix alone and ignores case, as the pattern in linkify_urls does. The views' own
// targets, such as "dm:" or "img:", give false.
bool is_web_link(const QString& target) {
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {

QString span(const QString& style, const QString& html) {
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(style, html);
}

// The time doubles as a link that carries the message's store_index. The time text goes in with
// the last arg() call, so a percent sign in it is not read as a marker.
QString time_link(const BubbleParts& b) {
    return QStringLiteral("<a href=\"rmsg:%1\" style=\"color:%2; font-size:10px; text-decoration:none;\">%3</a>")
        .arg(b.store_index)
        .arg(color("text_dim"), chat_name_html(b.time, 12));
}

// Own and directly addressed messages return from within the switch; Incoming leaves it and gets
// the linked name below. With no default case, compilers can warn when a new Look is not handled.
QString header_html(const BubbleParts& b) {
    const QString nbsp2 = QStringLiteral("&nbsp;&nbsp;");
    switch (b.look) {
        case BubbleParts::Look::Own: {
            QString who = chat_name_html(b.sender);
            if (b.direct) who += QStringLiteral(" → ") + chat_name_html(b.to_call);
            return span(QStringLiteral("color:%1; font-weight:bold; font-size:11px;").arg(color("accent_cyan")), who) +
                   nbsp2 + time_link(b);
        }
        case BubbleParts::Look::IncomingDirect:
            return span(QStringLiteral("color:%1; font-weight:bold; font-size:11px;").arg(color("orange")),
                        QStringLiteral("✉ ") + chat_name_html(b.sender) + QStringLiteral(" → ") +
                            chat_name_html(b.my_call)) +
                   nbsp2 + time_link(b);
        case BubbleParts::Look::Incoming:
            break;
    }
    // The sender's name opens a direct message; a name that is no plain callsign still only reaches our handler.
    return QStringLiteral(
               "<a href=\"dm:%1\" style=\"color:%2; font-weight:bold; font-size:11px; "
               "text-decoration:none;\">%3</a>")
               .arg(b.sender.toHtmlEscaped(), color("green"), chat_name_html(b.sender)) +
           nbsp2 + time_link(b);
}

// The quote is a table of two cells, the first a 2 pixel bar in the accent colour. The reply text
// is already cut to 60 characters when it reaches chat_text_html, so a longer one ends without
// "…".
QString quote_html(const BubbleParts& b) {
    const QString text = b.reply_is_image ? QStringLiteral("📷 Bild") : chat_text_html(b.reply_text.left(60), 60);
    return QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin:4px 0;\"><tr>"
               "<td width=\"2\" bgcolor=\"%1\"></td><td bgcolor=\"#152a30\" style=\"padding:3px 6px;\">"
               "<span style=\"color:%1; font-weight:bold; font-size:10px;\">%2</span><br>"
               "<span style=\"color:%3; font-size:10px;\">%4</span></td></tr></table>")
        .arg(color("accent_cyan"), chat_name_html(b.reply_from), color("text_dim"), text);
}

QString content_html(const BubbleParts& b) {
    QString out;
    if (!b.picture_id.isEmpty()) {
        // picture_id goes into the markup unescaped, which holds only as long as it is the
        // window's own id. The same id names both the thumbnail resource and the click target.
        if (b.picture_ok)
            out += QStringLiteral(
                       "<a href=\"img:%1\"><img src=\"chatimg:%1\" width=\"60\" height=\"60\"></a>&nbsp;"
                       "<a href=\"img:%1\" style=\"color:%2; font-size:11px;\">📷 Bild anzeigen</a>")
                       .arg(b.picture_id, color("accent_cyan"));
        else
            out += span(QStringLiteral("color:%1; font-size:11px;").arg(color("text_dim")),
                        QStringLiteral("🖼️ Bild nicht lesbar"));
        if (!b.text.isEmpty()) out += QStringLiteral("<br>");
    }
    // The body is isolated (first strong isolate … pop): right-to-left text reads as written, and neither it nor
    // anything in it can reorder the name and time around it. Outside the links, so no target ends in a PDI.
    if (!b.text.isEmpty())
        out += span(QStringLiteral("color:%1;").arg(color("text")),
                    QChar(0x2068) + linkify_urls(chat_text_html(b.text)) + QChar(0x2069));
    return out;
}

}  // namespace

// The two states differ in the link prefix as well as in the mark: "ack:" while unread, "ackd:"
// once read. bubble_html asks for the unread form only.
QString dm_mark_html(const QString& msg_id, bool read) {
    const QString id = msg_id.toHtmlEscaped();
    return read ? QStringLiteral(
                      "<a href=\"ackd:%1\" style=\"color:%2; font-size:10px; text-decoration:none;\">"
                      "✓✓</a>")
                      .arg(id, color("green"))
                : QStringLiteral(
                      "<a href=\"ack:%1\" style=\"color:#00bbff; font-size:10px; text-decoration:none;\">"
                      "✓</a>")
                      .arg(id);
}

QString group_mark_html(const QString& msg_id, int count) {
    return QStringLiteral("<a href=\"grpack:%1\" style=\"color:%2; font-size:10px; text-decoration:none;\">⊙ %3</a>")
        .arg(msg_id.toHtmlEscaped(), color(count > 0 ? "accent_cyan" : "text_dim"))
        .arg(count);
}

QString reaction_html(const QString& msg_id, const std::map<QString, std::set<QString>>& reactions,
                      const QString& background) {
    QStringList badges;
    for (const auto& [emoji, calls] : reactions) {
        // An emoji whose last caller has been removed may stay in the map with an empty set; it
        // gets no badge.
        if (calls.empty()) continue;
        QStringList names;
        for (const QString& c : calls) {
            if (names.size() == 5) break;
            names << outside_text(c, CHAT_NAME_MAX_CHARS);
        }
        QString tip = names.join(QStringLiteral(", "));
        // The tooltip names the first five callers in the set's sorted order and counts the rest:
        // seven callers give five names and " +2", while the badge itself shows 7.
        if (calls.size() > 5) tip += QStringLiteral(" +%1").arg(calls.size() - 5);
        badges << QStringLiteral(
                      "<span title=\"%1\" style=\"background:%2; font-size:12px;\">&nbsp;%3 "
                      "<span style=\"color:%4; font-size:10px;\">%5</span>&nbsp;</span>")
                      .arg(tip.toHtmlEscaped(), color("bg_card"), chat_name_html(emoji, 8), color("text_dim"))
                      .arg(calls.size());
    }
    // Without badges the link still holds a 1 pixel space in the bubble's own colour, so the
    // "rxn:" anchor exists, unseen, in a message that nobody has reacted to.
    const QString inner = badges.isEmpty()
                              ? QStringLiteral("<span style=\"font-size:1px; color:%1;\">&nbsp;</span>").arg(background)
                              : badges.join(QLatin1Char(' '));
    return QStringLiteral("<a href=\"rxn:%1\" style=\"text-decoration:none;\">%2</a>")
        .arg(msg_id.toHtmlEscaped(), inner);
}

// Own messages sit on the right and all others on the left, with a 30% gap on the opposite side.
// Without a msg_id the bubble has neither a reaction line nor a read mark, since both links are
// built from that id.
QString bubble_html(const BubbleParts& b) {
    const bool own = b.look == BubbleParts::Look::Own;
    const char* bg = own ? "#0a2a33" : b.look == BubbleParts::Look::IncomingDirect ? "#2a1a0a" : "#1a1a28";
    const char* border = own ? "#0e4455" : b.look == BubbleParts::Look::IncomingDirect ? "#553a15" : "#2a2a3a";
    const QString align = own ? QStringLiteral("right") : QStringLiteral("left");
    QString inner = QStringLiteral("<p align=\"%1\" style=\"margin:0;\">%2</p>").arg(align, header_html(b));
    if (b.has_reply) inner += quote_html(b);
    inner += QStringLiteral("<p align=\"%1\" style=\"margin:2px 0 0 0;\">%2</p>").arg(align, content_html(b));
    if (!b.msg_id.isEmpty())
        inner +=
            QStringLiteral("<p align=\"%1\" style=\"margin:0;\">%2</p>").arg(align, reaction_html(b.msg_id, {}, bg));
    // One table per bubble (a frame of the document each: nested tables would double the work of every edit).
    const QString gap = QStringLiteral("<td width=\"30%\"></td>");
    const QString cell = QStringLiteral(
                             "<td width=\"70%\" bgcolor=\"%1\" style=\"border: 1px solid %2; padding: 8px 12px;\">"
                             "%3</td>")
                             .arg(QLatin1String(bg), QLatin1String(border), inner);
    QString rows = QStringLiteral("<tr>%1%2%3</tr>").arg(own ? gap : QString(), cell, own ? QString() : gap);
    // The mark goes into a second row of the same table, behind the same gap, so it lines up under
    // the bubble. It starts as unread, or at a count of 0 for a group.
    if (own && !b.msg_id.isEmpty())
        rows += QStringLiteral("<tr>%1<td align=\"right\">%2</td></tr>")
                    .arg(gap, b.direct ? dm_mark_html(b.msg_id, false) : group_mark_html(b.msg_id, 0));
    return QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
               "style=\"margin-top:6px; border-collapse: collapse;\">%1</table>")
        .arg(rows);
}

// The text is inserted last, after colour and size, so a percent sequence in it is not replaced by
// either of them.
QString system_line_html(const QString& escaped_text, int px) {
    return QStringLiteral(
               "<p align=\"center\" style=\"margin:4px 0;\"><i><span style=\"color:%1; font-size:%2px;\">"
               "%3</span></i></p>")
        .arg(color("text_dim"))
        .arg(px)
        .arg(escaped_text);
}

QString invite_banner_html(const InviteParts& i) {
    const QString line = ::tr("chat.invite_banner", {{"sender", chat_name_html(i.sender)},
                                                     {"icon", i.icon},
                                                     {"label", chat_name_html(i.label, 60)},
                                                     {"members", chat_name_html(i.members, 200)}});
    // Link targets carry the raw values escaped for the attribute; the handler reads them back as text.
    const QString join = QStringLiteral("join:%1:%2:%3").arg(i.type, i.key, i.name).toHtmlEscaped();
    // Built from type and key alone: type "tg" with key "5" gives "ignore:invite_tg_5", whatever
    // name or label the invitation carries.
    const QString ignore = QStringLiteral("ignore:invite_%1_%2").arg(i.type, i.key).toHtmlEscaped();
    return QStringLiteral(
               "<table align=\"center\" border=\"1\" cellspacing=\"0\" cellpadding=\"12\" bgcolor=\"%1\" "
               "style=\"border-color:%2; border-style:solid; border-collapse:collapse; margin:6px;\">"
               "<tr><td align=\"center\"><span style=\"color:%2; font-weight:bold; font-size:13px;\">%3"
               "</span><br><a href=\"%4\" style=\"color:%5; font-weight:bold; font-size:12px;\">%6</a>"
               "&nbsp;&nbsp;&nbsp;<a href=\"%7\" style=\"color:%8;\">%9</a></td></tr></table>")
        .arg(color("bg_card"), color("accent_cyan"), line, join, color("green"), ::tr("chat.join"), ignore,
             color("text_dim"), ::tr("chat.ignore"));
}

}  // namespace orvenda
