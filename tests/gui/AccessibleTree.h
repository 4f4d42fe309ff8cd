#pragma once

#include <QAccessible>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <vector>

#include "i18n/Lang.h"
#include "support/TestSupport.h"

namespace orvenda::test {

// One object of the accessibility tree as a screen reader meets it; `path` is its place in the tree, the same in
// every language.
struct Accessible {
    QString path, name, what;
    QAccessible::Role role;
    bool focusable, named_by_us, has_value;
    QWidget* widget;
};

inline void walk(QAccessibleInterface* a, const QString& path, std::vector<Accessible>& out) {
    if (!a || !a->isValid()) return;
    auto* w = qobject_cast<QWidget*>(a->object());
    if (w && !w->isVisible()) return;
    const QString what = w ? QStringLiteral("%1 '%2'").arg(w->metaObject()->className(), w->objectName())
                           : QStringLiteral("row %1").arg(path);
    out.push_back({path, a->text(QAccessible::Name).trimmed(), what, a->role(), bool(a->state().focusable),
                   w && !w->accessibleName().isEmpty(), a->valueInterface() != nullptr, w});
    for (int i = 0; i < a->childCount(); ++i) walk(a->child(i), path + '/' + QString::number(i), out);
}

inline std::vector<Accessible> tree_of(QWidget* top) {
    std::vector<Accessible> out;
    walk(QAccessible::queryAccessibleInterface(top), QStringLiteral("0"), out);
    return out;
}

// Every language text marked, so a text that does not come from the tables shows.
inline QString pseudo_language(const QString& dir) {
    QJsonObject o;
    const QHash<QString, QString>& de = builtin_table("de");
    for (auto it = de.begin(); it != de.end(); ++it) o.insert(it.key(), QStringLiteral("⟪") + it.value() + "⟫");
    o.insert("_language_name", "Pseudo");
    write_file(QDir(dir).filePath("lang_zz.json"), QJsonDocument(o).toJson());
    return "zz";
}

}  // namespace orvenda::test
