#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>

namespace orvenda::test {

// A Qt application object for tests that need an event loop or Qt file helpers.
QCoreApplication& app();

// Polls the condition while running the event loop; false when the deadline passes first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(5));

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& bytes);


}  // namespace orvenda::test
