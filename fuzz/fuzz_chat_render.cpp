// The chat views' markup built from received fields: whatever a peer sends ends up as text, so the markup holds
// only the builder's own tags, every attribute quoted and unbroken, and links only to the schemes the views
// handle. The input is up to eleven fields separated by NUL bytes; the first byte picks the bubble's flags.
#include <QRegularExpression>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "gui/chat/ChatHtml.h"

using namespace orvenda;

namespace {

// Prints the markup with the offending place so a found input explains itself.
[[noreturn]] void fail(const char* why, const QString& html, int at) {
    std::fprintf(stderr, "%s at %d:\n%s\n", why, at, html.toUtf8().constData());
    std::abort();
}

void check_markup(const QString& html) {
    static const QRegularExpression tag(QStringLiteral(
        R"re(^/?(a|b|br|i|img|p|span|table|td|tr|div|font)(\s+[a-z-]+="[^"<>]*")*\s*/?$)re"));
    static const QRegularExpression link(QStringLiteral(R"re(\b(href|src)="([^"]*)")re"));
    static const QRegularExpression scheme(
        QStringLiteral(R"re(^(ack|ackd|dm|grpack|img|rmsg|rxn|chatimg|reply|join|ignore|invite|copy|react):|^https?://)re"),
        QRegularExpression::CaseInsensitiveOption);
    int pos = 0;
    while (pos < html.size()) {
        const int open = html.indexOf(QLatin1Char('<'), pos);
        const int stray = html.indexOf(QLatin1Char('>'), pos);
        if (open < 0) {
            if (stray >= 0) fail("a '>' that no tag opened", html, stray);
            break;
        }
        if (stray >= 0 && stray < open) fail("a '>' that no tag opened", html, stray);
        const int close = html.indexOf(QLatin1Char('>'), open);
        if (close < 0) fail("an unclosed tag", html, open);
        const QString inside = html.mid(open + 1, close - open - 1);
        if (!tag.match(inside).hasMatch()) fail("a tag the views do not make", html, open);
        for (auto it = link.globalMatch(inside); it.hasNext();) {
            const QString target = it.next().captured(2);
            if (!scheme.match(target).hasMatch()) fail("a link to an unknown scheme", html, open);
        }
        pos = close + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::vector<QString> f;
    const char* p = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    while (f.size() < 11) {
        const char* nul = std::find(p, end, '\0');
        f.push_back(QString::fromUtf8(p, int(nul - p)));
        if (nul == end) break;
        p = nul + 1;
    }
    f.resize(11);

    BubbleParts b;
    b.look = static_cast<BubbleParts::Look>(flags % 3);
    b.direct = flags & 0x04;
    b.has_reply = flags & 0x08;
    b.reply_is_image = flags & 0x10;
    b.picture_ok = flags & 0x20;
    b.sender = f[0];
    b.to_call = f[1];
    b.my_call = f[2];
    b.time = f[3];
    b.msg_id = f[4];
    b.text = f[5];
    b.reply_from = f[6];
    b.reply_text = f[7];
    if (!f[8].isEmpty()) b.picture_id = QStringLiteral("img_%1").arg(f[8].size());  // the window numbers pictures
    b.store_index = flags >> 6;
    check_markup(bubble_html(b));
    check_markup(dm_mark_html(b.msg_id, flags & 0x40));
    check_markup(group_mark_html(b.msg_id, flags));
    check_markup(reaction_html(b.msg_id, {{f[9], {f[0], f[10]}}}, QStringLiteral("#1a1a28")));
    // An invitation's type and icon are the window's own; the rest comes from the message.
    const bool room = flags & 0x80;
    check_markup(invite_banner_html(InviteParts{f[0], room ? QStringLiteral("room") : QStringLiteral("tg"), f[2], f[3],
                                                f[4], room ? QStringLiteral("🏠") : QStringLiteral("💬"), f[10]}));
    check_markup(system_line_html(chat_text_html(f[5]), 12));
    return 0;
}
