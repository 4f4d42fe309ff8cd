// A chat view that has drawn many thousand bubbles holds no more than the bubbles it shows: removed bubbles
// leave nothing behind in its document (the text formats of their links, their pictures), and the bubbles it
// keeps stay as they were, links, marks and pictures included.
#include <gtest/gtest.h>

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include "gui/chat/ChatHtml.h"
#include "gui/chat/ChatView.h"

using namespace orvenda;

namespace {

const QUrl PICTURE_URL(QStringLiteral("chatimg:img_1"));

// One incoming group bubble with links of its own (time stamp, reaction line), as the window draws it; bubble
// `with_picture` carries a thumbnail resource as the window adds it.
void append_bubble(ChatView& view, int i, int with_picture = -1) {
    BubbleParts b;
    b.sender = QStringLiteral("T04");
    b.my_call = QStringLiteral("T01");
    b.time = QStringLiteral("12:00:00");
    b.msg_id = QStringLiteral("id_%1").arg(i);
    b.text = QStringLiteral("soak chat %1.").arg(i);
    b.store_index = i;
    QStringList pictures;
    if (i == with_picture) {
        QImage thumb(40, 30, QImage::Format_RGB32);
        thumb.fill(Qt::red);
        view.document()->addResource(QTextDocument::ImageResource, PICTURE_URL, thumb);
        b.picture_id = QStringLiteral("img_1");
        b.picture_ok = true;
        pictures << b.picture_id;
    }
    view.append_entry(bubble_html(b), i, pictures);
}

bool shows(const ChatView& view, int i) {
    return view.toPlainText().contains(QStringLiteral("soak chat %1.").arg(i));
}

}  // namespace

TEST(ChatViewBound, ManyBubblesLeaveAFullViewsDocumentAndKeepWhatIsShown) {
    ChatView full(ChatView::Kind::Group);
    for (int i = 0; i < ChatView::MAX_VIEW_ENTRIES; ++i) append_bubble(full, i);
    const int formats_full = full.document()->allFormats().size();

    ChatView view(ChatView::Kind::Group);
    QFont font = view.font();
    font.setPixelSize(17);
    view.set_font_px(17);
    std::vector<int> dropped;
    view.on_dropped = [&](int store_index, const QStringList&) { dropped.push_back(store_index); };
    constexpr int N = 20 * ChatView::MAX_VIEW_ENTRIES;
    const int picture_at = N - ChatView::MAX_VIEW_ENTRIES / 2;  // still shown at the end
    for (int i = 0; i < N; ++i) append_bubble(view, i, picture_at);

    // Bounded: entries, formats, text.
    EXPECT_LE(view.entries(), ChatView::MAX_VIEW_ENTRIES);
    EXPECT_LE(view.document()->allFormats().size(), formats_full + 20);
    ASSERT_EQ(static_cast<int>(dropped.size()), N - view.entries());
    EXPECT_EQ(dropped.front(), 0);
    EXPECT_EQ(dropped.back(), N - view.entries() - 1);

    // What is kept is exactly what a new view with those bubbles shows, in the view's font.
    const int first_kept = N - view.entries();
    ChatView same(ChatView::Kind::Group);
    for (int i = first_kept; i < N; ++i) append_bubble(same, i, picture_at);
    EXPECT_EQ(view.toPlainText(), same.toPlainText());
    EXPECT_EQ(view.document()->characterCount(), same.document()->characterCount());
    EXPECT_FALSE(shows(view, first_kept - 1));
    EXPECT_EQ(view.document()->defaultFont().pixelSize(), 17);
    EXPECT_EQ(view.document()->resource(QTextDocument::ImageResource, PICTURE_URL).value<QImage>().size(),
              QSize(40, 30));

    // Links of kept bubbles still work: a reaction badge is rewritten in place, after more trims too.
    const int kept = N - 20;
    EXPECT_TRUE(view.has_link(QStringLiteral("rxn:id_%1").arg(kept)));
    ASSERT_TRUE(view.replace_link(QStringLiteral("rxn:id_%1").arg(kept),
                                  QStringLiteral("<a href=\"rxn:id_%1\">badge %1</a>").arg(kept)));
    for (int i = N; i < N + ChatView::TRIM_CHUNK + 1; ++i) append_bubble(view, i);
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("badge %1").arg(kept)));
    EXPECT_TRUE(view.has_link(QStringLiteral("rxn:id_%1").arg(kept)));

    // The picture goes with its bubble.
    for (int i = N + ChatView::TRIM_CHUNK + 1; i < N + 2 * ChatView::MAX_VIEW_ENTRIES; ++i) append_bubble(view, i);
    EXPECT_FALSE(shows(view, picture_at));
    EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, PICTURE_URL).isValid());
}
