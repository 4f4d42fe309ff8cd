#include "gui/AccessibleTexts.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>
#include <utility>

#include "i18n/Lang.h"

namespace orvenda {

QString accessible_text(const char* key) {
    return ::tr((QByteArray("acc.") + key).constData());
}

void set_accessible(QWidget* widget, const char* key) {
    widget->setAccessibleName(accessible_text(key));
    // Only keys with a description have one; a missing key comes back as itself.
    const QByteArray desc_key = QByteArray("acc.") + key + ".desc";
    const QString desc = ::tr(desc_key.constData());
    if (desc != QLatin1String(desc_key)) widget->setAccessibleDescription(desc);
}

void set_accessible_value(QWidget* widget, const char* key, const QString& value) {
    const QString name = accessible_text(key);
    const QString shown = value.trimmed();
    widget->setAccessibleName(shown.isEmpty() ? name : name + QStringLiteral(": ") + shown);
}

QString reader_text(const QString& shown) {
    QString out;
    out.reserve(shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const uint c = shown.at(i).isHighSurrogate() && i + 1 < shown.size()
                           ? QChar::surrogateToUcs4(shown.at(i), shown.at(i + 1))
                           : shown.at(i).unicode();
        const int width = c > 0xFFFF ? 2 : 1;
        const QChar::Category cat = QChar::category(c);
        if (c == 0x2192 || c == 0x2794 || c == 0x27A1) {
            out += QStringLiteral(", ");
        } else if (cat == QChar::Symbol_Other || c == 0x00B7 || c == 0x2022 || c == 0x200D || c == 0xFE0F ||
                   c == 0x2502 || c == 0xFF0B || (c >= 0x2500 && c <= 0x25FF) || (c >= 0x1F1E6 && c <= 0x1F1FF)) {
            out += QLatin1Char(' ');
        } else {
            out += shown.mid(i, width);
        }
        i += width - 1;
    }
    QString s = out.simplified();
    s.replace(QStringLiteral(" ,"), QStringLiteral(","));
    while (s.contains(QStringLiteral(",,"))) s.replace(QStringLiteral(",,"), QStringLiteral(","));
    while (s.startsWith(QLatin1Char(',')) || s.startsWith(QLatin1Char(' '))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char(',')) || s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

namespace {

bool has_pictures(const QString& text) {
    return reader_text(text) != text.simplified();
}

QString label_text_of(QWidget* field) {
    // The form's label for this field, as the reader would pair them.
    QWidget* scope = field->window();
    for (QLabel* l : scope->findChildren<QLabel*>())
        if (l->buddy() == field) {
            QString t = reader_text(l->text());
            t.remove(QLatin1Char('&'));
            while (t.endsWith(QLatin1Char(':'))) t.chop(1);
            return t.trimmed();
        }
    return {};
}

const char ROLE[] = "orvenda_accessible_role";

// Asked for the most derived class first: the widget's own class decides before Qt's interface for its base.
QAccessibleInterface* role_factory(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType() || class_name != QLatin1String(object->metaObject()->className()))
        return nullptr;
    const QVariant role = object->property(ROLE);
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

const QRegularExpression& shortcut_in_parens() {
    static const QRegularExpression PARENS(
        QStringLiteral(R"(\s*\(((?:Ctrl|Strg|Shift|Alt|F\d{1,2}|Enter|Esc)[^)]*)\))"));
    return PARENS;
}

QString shortcut_as_words(QString text) {
    text.replace(shortcut_in_parens(), QStringLiteral(", \\1"));
    return text;
}

// "Edit buddy list (Ctrl+B)" -> {"Edit buddy list", "Ctrl+B"}; no shortcut: {text, ""}.
std::pair<QString, QString> split_shortcut(const QString& text) {
    const QRegularExpressionMatch m = shortcut_in_parens().match(text);
    if (!m.hasMatch()) return {text, QString()};
    QString plain = text;
    plain.remove(m.capturedStart(), m.capturedLength());
    return {plain.trimmed(), m.captured(1)};
}

// Qt names a drop-down list by its entry and relates it to its form label, and a reader then says the label
// alone: it finds no value in Qt's list. Ours carries "label: entry" as its name and no label relation.
class AccessibleCombo : public QAccessibleWidget {
public:
    explicit AccessibleCombo(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        auto* box = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Value) return box->currentText();
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QString label = box->property("orvenda_label").toString();
        const QString entry = reader_text(box->currentText());
        return entry.isEmpty() ? label : label + QStringLiteral(": ") + entry;
    }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return QAccessibleWidget::relations(QAccessible::Relation(match & ~QAccessible::Label));
    }
};

// A slider's name is worked out when asked, so a value set with its signals blocked is read right too.
class AccessibleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(QAbstractSlider* s) : QAccessibleWidget(s, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QByteArray unit = slider()->property("orvenda_unit").toByteArray();
        return slider()->property("orvenda_label").toString() + QStringLiteral(": ") +
               ::tr(unit.constData(), {{"value", slider()->value()}});
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& v) override { slider()->setValue(v.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }
};

QAccessibleInterface* combo_factory(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (class_name == QLatin1String("QComboBox") && object->property("orvenda_label").isValid())
        return new AccessibleCombo(static_cast<QComboBox*>(object));
    if (class_name == QLatin1String(object->metaObject()->className()) && object->property("orvenda_unit").isValid())
        return new AccessibleSlider(static_cast<QAbstractSlider*>(object));
    return nullptr;
}

// An interface Qt made before our factory could be asked is cached for the widget's life: it goes, so the next
// question gets ours.
void forget_interface(QWidget* widget) {
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

}  // namespace

void name_with_value(QComboBox* box, const QString& label_text) {
    static const bool installed = (QAccessible::installFactory(combo_factory), true);
    (void)installed;
    if (!box->property("orvenda_label").isValid()) {
        box->setProperty("orvenda_label", QString());
        forget_interface(box);
    }
    QString label = label_text.trimmed();
    while (label.endsWith(QLatin1Char(':'))) label.chop(1);
    box->setProperty("orvenda_label", label);
    const auto follow = [box] {
        const QString l = box->property("orvenda_label").toString();
        const QString v = reader_text(box->currentText());
        box->setAccessibleName(v.isEmpty() ? l : l + QStringLiteral(": ") + v);
    };
    follow();
    if (box->property("orvenda_follows").toBool()) return;
    box->setProperty("orvenda_follows", true);
    QObject::connect(box, &QComboBox::currentTextChanged, box, follow);
}

void name_with_value(QAbstractSlider* slider, const QString& label, const char* unit_key) {
    const QByteArray key(unit_key);
    static const bool installed = (QAccessible::installFactory(combo_factory), true);
    (void)installed;
    slider->setProperty("orvenda_label", label);
    slider->setProperty("orvenda_unit", key);
    slider->setAccessibleName(label);  // what the dialogs' own field speech says before the value
    forget_interface(slider);
}

void tidy_accessible(QWidget* root) {
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        // A page that scrolls the controls is no stop of its own: the focus moving through it scrolls it.
        if (w->inherits("QScrollArea")) w->setFocusPolicy(Qt::NoFocus);
        if (auto* l = qobject_cast<QLabel*>(w); l && l->textFormat() != Qt::RichText && !l->text().isEmpty() &&
                                                reader_text(l->text()).isEmpty() && l->accessibleName().isEmpty()) {
            set_accessible_role(l, QAccessible::Graphic);  // only a picture: nothing to read
            continue;
        }
        const QString name = w->accessibleName();
        if (const auto [plain, keys] = split_shortcut(name); !keys.isEmpty()) {
            // The name says what it is; the shortcut is told after it, once.
            w->setAccessibleName(reader_text(plain));
            if (w->accessibleDescription().isEmpty() || w->accessibleDescription() == name)
                w->setAccessibleDescription(keys);
        } else if (!name.isEmpty() && has_pictures(name)) {
            w->setAccessibleName(reader_text(name));
        } else if (name.isEmpty() && w->isWindow() && has_pictures(w->windowTitle())) {
            w->setAccessibleName(reader_text(w->windowTitle()));
        } else if (name.isEmpty()) {
            if (auto* l = qobject_cast<QLabel*>(w); l && l->textFormat() != Qt::RichText && has_pictures(l->text()))
                w->setAccessibleName(reader_text(l->text()));
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && has_pictures(b->text()))
                w->setAccessibleName(reader_text(b->text()));
            // Named by a form label or a group title that shows a picture.
            auto* label = qobject_cast<QLabel*>(w);
            if ((!label || label->text().isEmpty()) && !qobject_cast<QAbstractButton*>(w) &&
                !qobject_cast<QComboBox*>(w))
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
                    if (const QString n = a->text(QAccessible::Name); has_pictures(n))
                        w->setAccessibleName(reader_text(n));
        }
        // Without a description of its own a control is described by its tooltip: the same care applies.
        if (w->accessibleDescription().isEmpty() && !w->toolTip().isEmpty() && !Qt::mightBeRichText(w->toolTip()))
            if (const QString tip = reader_text(shortcut_as_words(w->toolTip())); tip != w->toolTip())
                w->setAccessibleDescription(tip == w->accessibleName() ? split_shortcut(w->toolTip()).second : tip);
        QString desc = w->accessibleDescription();
        if (!desc.isEmpty()) {
            desc = reader_text(shortcut_as_words(desc));
            if (desc == w->accessibleName() && !qobject_cast<QLineEdit*>(w)) desc.clear();
            w->setAccessibleDescription(desc);
        }
        if (auto* e = qobject_cast<QLineEdit*>(w); e && w->accessibleDescription().isEmpty()) {
            // An instruction ("Write a message...") describes the field; a value shown greyed is an example of one.
            QString hint = reader_text(e->placeholderText());
            const bool instruction = hint.endsWith(QStringLiteral("...")) || hint.endsWith(QChar(0x2026));
            while (hint.endsWith(QLatin1Char('.')) || hint.endsWith(QChar(0x2026))) hint.chop(1);
            if (!hint.isEmpty())
                w->setAccessibleDescription(instruction || hint.startsWith(::tr("acc.example_prefix"))
                                                ? hint
                                                : ::tr("acc.example", {{"text", hint}}));
        }
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QString label = box->property("orvenda_label").toString();
            if (label.isEmpty()) label = box->accessibleName();
            if (label.isEmpty()) label = label_text_of(box);
            if (!label.isEmpty()) name_with_value(box, label);
        }
    }
}

void set_accessible_role(QWidget* widget, QAccessible::Role role) {
    static const bool installed = (QAccessible::installFactory(role_factory), true);
    (void)installed;
    widget->setProperty(ROLE, int(role));
    forget_interface(widget);
}

}  // namespace orvenda
