#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>

namespace orvenda {

// The markup of the chat views, built from escaped pieces only: whatever another client sent is text in here,
// never markup, and links come only from http/https addresses.

// A received text longer than this is cut (with "…") before it is drawn: a view stays responsive and bounded.
inline constexpr int CHAT_TEXT_MAX_CHARS = 4000;
// Callsigns, room names and other short outside values in titles, headers and lines.
inline constexpr int CHAT_NAME_MAX_CHARS = 40;

// Outside text for a view: control and direction characters cleaned, cut to max_chars, escaped for HTML, line
// breaks kept as <br>.
QString chat_text_html(const QString& text, int max_chars = CHAT_TEXT_MAX_CHARS);
// A short outside value (callsign, room name, time) for markup: one line, cleaned, cut, escaped.
QString chat_name_html(const QString& text, int max_chars = CHAT_NAME_MAX_CHARS);

// Turns http/https addresses in already escaped text into links. The target is the address as matched; the
// shown text has "&amp;" as "&", is cut to 57 characters plus "..." beyond 60, and is escaped again.
QString linkify_urls(const QString& escaped);
// The target of a link in a view that may be opened in the browser.
bool is_web_link(const QString& target);

// What a bubble shows; every text in here is outside text as received (escaped by the builder).
struct BubbleParts {
    enum class Look { Own, IncomingDirect, Incoming };
    Look look = Look::Incoming;
    QString sender, to_call, my_call, time, msg_id, text;
    int store_index = 0;
    bool direct = false;
    // Reply quote, when there is one.
    bool has_reply = false;
    QString reply_from, reply_text;
    bool reply_is_image = false;
    // Picture: the window's own id for it (not outside text), and whether a thumbnail resource exists
    // ("chatimg:" + id); without one a placeholder.
    QString picture_id;
    bool picture_ok = false;
};
QString bubble_html(const BubbleParts& b);

// The read mark under an own message: "✓" (unread direct), "✓✓" (read direct) or "⊙ n" (group).
QString dm_mark_html(const QString& msg_id, bool read);
QString group_mark_html(const QString& msg_id, int count);

// Reaction badges: emoji → callsigns; one non-breaking space when there are none.
QString reaction_html(const QString& msg_id, const std::map<QString, std::set<QString>>& reactions,
                      const QString& background);

// A centred italic line; `text` is our own text with outside values already escaped by the caller.
QString system_line_html(const QString& escaped_text, int px);

// An invitation banner; type ("room" or "tg") and icon are ours, every other field is outside text as received.
struct InviteParts {
    QString sender, type, key, name, label, icon, members;
};
QString invite_banner_html(const InviteParts& invite);

// The quick reactions of the bubble menu, in order.
extern const QStringList QUICK_REACTIONS;

}  // namespace orvenda
