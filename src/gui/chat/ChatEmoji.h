#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orvenda {

// The emoji picker's table: categories in order, each with its emoji in order ("73", "55" and "88" are the
// radio amateurs' number codes and go in as text).
const QVector<QPair<QString, QStringList>>& EMOJIS();

}  // namespace orvenda
