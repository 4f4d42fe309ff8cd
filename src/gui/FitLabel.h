#pragma once

#include <QLabel>
#include <QSize>

namespace orvenda {

// A one-line label that never cuts a glyph: when its text is wider than the label, it draws the text shortened
// with "…" and the whole text becomes the tooltip. Its minimum width is the width of a sample text (or the whole
// text when that is shorter), so a layout can squeeze it no further than to a readable part; text() stays whole.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text whose width the label keeps at least (in its current font); also the shown text's floor.
    void set_min_sample(const QString& sample);
    // A floor in pixels, below the sample's width or the font's height it has no effect.
    void set_floor(QSize floor);

    // What is drawn: the text, or its shortened form when the label is too narrow.
    QString shown_text() const;
    bool elided() const { return shown_text() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString sample_;
    QSize floor_{0, 0};
};

}  // namespace orvenda
