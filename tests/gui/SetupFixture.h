/*
 * Gives each test a SetupDialog whose prompts, links, font previews and log messages end up in
 * plain members instead of real windows. SetUp swaps the global network for the test one and
 * builds a default record on it. A test adjusts the record and the scripted answers, calls open(),
 * works the dialog and then reads what was recorded.
 */
#pragma once

// The setup dialog on the offscreen platform with scripted prompts and an installation of two live servers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/setup/SetupDialog.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsSchema.h"

namespace orvenda::test {

inline NetworkConfig setup_test_network() {
    NetworkConfig net = network();
    LiveServer home, other;
    home.key = "home";
    home.name = "Home <b>Net</b>";
    other.key = "other";
    other.name = "Other";
    net.live_servers = {home, other};
    net.donation_url = "https://donate.invalid/";
    net.map_url = "https://map.invalid/";
    net.dev_password = "s3cret";
    net.reflector_host = "reflector.invalid";
    return net;
}

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_net_ = network();
        set_network(setup_test_network());
        // Has to follow set_network(), or the defaults would be built from the saved network.
        record = default_settings_record(network());
        QObject::connect(&hub, &Signals::log, &here,
                         [this](const QString& text, const QString&) { logs.push_back(text); });
    }
    void TearDown() override {
        // The dialog goes first, while the test network is still set and the members its callbacks
        // write to are alive.
        dialog.reset();
        set_network(saved_net_);
    }

    // A further call replaces the dialog and leaves earlier references dangling. Changes to the
    // record belong before the call.
    SetupDialog& open() {
        SetupOptions o;
        o.hub = &hub;
        o.prompts.ask_text = [this](QWidget*, const QString& title, const QString&, bool) {
            asked.push_back(title);
            std::optional<QString> a;
            // With answers {"A", nullopt} the first prompt gets "A", the second counts as
            // cancelled, and so does each later one, the queue then being empty.
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            return a;
        };
        o.prompts.confirm = [this](QWidget*, const QString&, const QString& text) {
            asked.push_back(text);
            return confirm_answer;
        };
        o.prompts.warn = [this](QWidget*, const QString&, const QString& text) { warnings.push_back(text); };
        o.prompts.open_url = [this](const QString& url) { opened.push_back(url); };
        o.preview_font = [this](int v) { fonts.push_back(v); };
        // Previewing 12 and then restoring 10 leaves {12, -10}, so one vector keeps both the kind
        // and the order of the calls.
        o.restore_font = [this](int v) { fonts.push_back(-v); };
        dialog = std::make_unique<SetupDialog>(nullptr, settings_from_record(record, network()), o);
        return *dialog;
    }
    // The confirmed result in the file's form, keyed as the file is.
    static Json result(SetupDialog& d) { return settings_to_file(d.get_settings()); }
    bool logged(const QString& fragment) const {
        for (const QString& l : logs)
            if (l.contains(fragment)) return true;
        return false;
    }

    QObject here;
    Signals hub;
    Json record;
    std::unique_ptr<SetupDialog> dialog;
    std::deque<std::optional<QString>> answers;  // the text prompts' answers, in order; none: cancelled
    bool confirm_answer = true;
    std::vector<QString> asked, warnings, opened, logs;
    std::vector<int> fonts;  // previews, and restores as negative values

private:
    NetworkConfig saved_net_;
};

}  // namespace orvenda::test
