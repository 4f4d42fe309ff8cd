#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace orvenda::test {

// A home of its own for each test: the settings file and the older program's file beside it.
class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
    }
    QString path() const { return dir.filePath(".orvenda_settings.json"); }
    QString old_path() const { return dir.filePath(".pelmora_settings.json"); }

    QTemporaryDir dir;
};

}  // namespace orvenda::test
