/*
 * Covers the built-in translation tables, the placeholder formatter and the external language
 * files. The fixture gives each of its tests three temporary folders and resets the shared
 * language state before and after, since LANGUAGES and the loaded texts outlive a single test.
 * Most file tests write a lang_<code>.json, run discovery to see what gets listed, then call init
 * with the loading folders and read the outcome through tr. Discovery and loading are independent
 * steps: a language can be loaded without having been listed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "i18n/Lang.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// The lookbehind skips a name after a doubled brace, so "{{braces}} {a}" yields only "a". The
// result is a set, so a translation may reorder or repeat its placeholders and still compare
// equal.
QSet<QString> placeholders(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression re(QStringLiteral("(?<!\\{)\\{([a-z_]+)\\}"));
    for (auto it = re.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

QString language_name(const QString& code) {
    for (const auto& [c, name] : LANGUAGES)
        if (c == code) return name;
    return {};
}

// Each comparison adds 0 or 1. A language listed twice shows up here, while language_name stops at
// the first match and would hide it.
int language_count(const QString& code) {
    int n = 0;
    for (const auto& entry : LANGUAGES) n += entry.first == code;
    return n;
}

class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        Lang::reset();
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that was not created.
        ASSERT_TRUE(program.isValid() && home.isValid() && cwd.isValid());
    }
    void TearDown() override { Lang::reset(); }
    void put(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
        test::write_file(dir.filePath(name), text);
    }
    // Leaves out the working folder, unlike loading(). That difference is what
    // WorkingFolderFileLoadsButIsNotListed relies on.
    QStringList discovery() const { return {program.path(), home.path()}; }
    QStringList loading() const { return {program.path(), cwd.path(), home.path()}; }

    QTemporaryDir program, home, cwd;
};

}  // namespace

TEST(BuiltinTables, SameKeysAndPlaceholdersInBothLanguages) {
    test::app();
    const auto& de = builtin_table("de");
    const auto& en = builtin_table("en");
    // Equal sizes plus the one-way loop below prove identical key sets: every German key is in
    // English, and no room is left for an extra English one. Adding or removing a text means
    // changing both numbers.
    EXPECT_EQ(de.size(), 415);
    EXPECT_EQ(en.size(), 415);
    for (auto it = de.cbegin(); it != de.cend(); ++it) {
        ASSERT_TRUE(en.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(placeholders(it.value()), placeholders(en.value(it.key()))) << it.key().toStdString();
    }
}

TEST(BuiltinTables, QuotedTexts) {
    test::app();
    struct Case {
        const char* key;
        const char* de;
        const char* en;
    };
    const Case cases[] = {
        {"main.title", "Orvenda", "Orvenda"},
        {"settings.title", "Orvenda Einstellungen", "Orvenda Settings"},
        {"main.connecting", "Verbinde {server}... (#{attempt})", "Connecting {server}... (#{attempt})"},
        {"a11y.volume", "Lautstärke {vol} Prozent", "Volume {vol} percent"},
        {"prio.alert_text", "TG {tg} ({name}) ist aktiv (Priorität {prio}).\n\nMöchtest du zur Prioritäts-TG wechseln?",
         "TG {tg} ({name}) is active (Priority {prio}).\n\nSwitch to priority TG?"},
        {"settings.lang_hint", "Sprachwechsel wird nach Neustart der App wirksam", nullptr},
        {"main.disconnect", "Trennen", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(builtin_table("de").value(c.key), QString::fromUtf8(c.de)) << c.key;
        // A null English text means that only the German one is pinned down.
        if (c.en) {
            EXPECT_EQ(builtin_table("en").value(c.key), QString::fromUtf8(c.en)) << c.key;
        }
    }
}

TEST(FormatNamed, Table) {
    struct Case {
        const char* text;
        TrArgs args;
        const char* expected;
    };
    // Formatting is all or nothing. One missing argument, stray brace or unsupported form such as
    // {a:>5} returns the whole text unchanged: in the second case {tg} stays although 262 was
    // passed. Surplus arguments do no harm, and doubled braces shrink to single ones only when the
    // formatting succeeds.
    const Case cases[] = {
        {"Lautstärke {vol} Prozent", {{"vol", 70}}, "Lautstärke 70 Prozent"},
        {"TG {tg} aktiviert, {name}", {{"tg", 262}}, "TG {tg} aktiviert, {name}"},  // missing argument
        {"{a} and {b}", {{"a", "x"}, {"b", "y"}, {"unused", 1}}, "x and y"},
        {"literal {{braces}} {a}", {{"a", 1}}, "literal {braces} 1"},
        {"broken { brace {a}", {{"a", 1}}, "broken { brace {a}"},
        {"stray } brace {a}", {{"a", 1}}, "stray } brace {a}"},
        {"unclosed {a", {{"a", 1}}, "unclosed {a"},
        {"positional {} {a}", {{"a", 1}}, "positional {} {a}"},
        {"spec {a:>5}", {{"a", 1}}, "spec {a:>5}"},
        {"negative {n}", {{"n", -5}}, "negative -5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_named(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(LangTest, LookupAndFormatting) {
    Lang::init("de", loading());
    EXPECT_EQ(Lang::current(), "de");
    EXPECT_EQ(tr("no.such.key"), "no.such.key");
    EXPECT_EQ(tr("a11y.volume", {{"vol", 70}}), "Lautstärke 70 Prozent");
    // Without arguments the placeholder stays visible.
    EXPECT_EQ(tr("a11y.volume"), "Lautstärke {vol} Prozent");
    EXPECT_EQ(tr("a11y.tg_activated", {{"tg", 262}}), "TG {tg} aktiviert, {name}");
    Lang::init("en", loading());
    EXPECT_EQ(tr("a11y.volume", {{"vol", 70}}), "Volume 70 percent");
}

TEST_F(LangTest, FallbackChainExternalThenBuiltinThenGermanThenKey) {
    put(program, "lang_fr.json",
        R"({"_language_name": "Français", "_language_flag": "🇫🇷", "main.connect": "Connecter"})");
    Lang::discover_external_languages(discovery());
    // The listed name is the flag, a space and the language name, both taken from the file.
    EXPECT_EQ(language_name("fr"), "🇫🇷 Français");
    Lang::init("fr", loading());
    EXPECT_EQ(tr("main.connect"), "Connecter");
    EXPECT_EQ(tr("main.disconnect"), "Trennen");  // not in the file: German
    EXPECT_EQ(tr("x.y"), "x.y");
}

TEST_F(LangTest, DiscoveryDefaultsAndFirstFolderWins) {
    // The program folder's file names neither language nor flag, so the defaults apply: a white
    // flag and the code in capitals. The name in the home folder's file is not used to fill the
    // gap.
    put(program, "lang_fr.json", R"({"main.connect": "Connecter"})");
    put(home, "lang_fr.json", R"({"_language_name": "Home French"})");
    put(program, "lang_en.json", R"({"main.connect": "Link up"})");
    // These two names give an empty code and the code ".". Neither may be listed, which leaves
    // German, English and fr: three entries.
    put(program, "lang_.json", R"({})");
    put(program, "lang_..json", R"({})");
    Lang::discover_external_languages(discovery());
    EXPECT_EQ(language_name("fr"), "🏳️ FR");
    EXPECT_EQ(language_count("fr"), 1);
    EXPECT_EQ(language_count("en"), 1);  // built-in stays, not listed twice
    EXPECT_EQ(LANGUAGES.size(), 3);
    Lang::init("en", loading());
    EXPECT_EQ(tr("main.connect"), "Link up");  // the external file corrects the built-in English
}

TEST_F(LangTest, BrokenFileInProgramFolderFallsThroughToHome) {
    // A file that cannot be parsed does not claim its code, so the home folder's file supplies
    // both the listed name and the texts. Only the flag is missing there and falls back to the
    // white one.
    put(program, "lang_fr.json", "{ broken");
    put(home, "lang_fr.json", R"({"_language_name": "Français", "main.connect": "Connecter"})");
    Lang::discover_external_languages(discovery());
    EXPECT_EQ(language_name("fr"), "🏳️ Français");
    Lang::init("fr", loading());
    EXPECT_EQ(tr("main.connect"), "Connecter");
}

TEST_F(LangTest, WorkingFolderFileLoadsButIsNotListed) {
    put(cwd, "lang_it.json", R"({"main.connect": "Connetti"})");
    Lang::discover_external_languages(discovery());
    EXPECT_EQ(language_count("it"), 0);
    Lang::init("it", loading());
    EXPECT_EQ(tr("main.connect"), "Connetti");
}

TEST_F(LangTest, NonTextMembersAreIgnored) {
    put(program, "lang_fr.json",
        R"({"main.connect": 5, "main.disconnect": null, "main.chat": ["x"], "main.select": "Choisir"})");
    // The number, the null and the array are skipped one by one; the valid text beside them still
    // counts, and main.connect falls back to German.
    Lang::init("fr", loading());
    EXPECT_EQ(tr("main.connect"), "Verbinden");
    EXPECT_EQ(tr("main.select"), "Choisir");
}

TEST_F(LangTest, DamagedFilesNeverStopTheProgram) {
    // The length is given explicitly because the first byte is NUL, where a plain C string would
    // end. The 200000 nested brackets are well-formed JSON and put the parser's handling of depth
    // to the test.
    const QByteArray cases[] = {
        QByteArray("\x00\x01\xFF\xFE garbage", 12),
        "[1, 2]",
        "\"just text\"",
        QByteArray(200000, '[') + QByteArray(200000, ']'),
        "{\"main.connect\": \"M\xFC"
        "nchen\"}",  // not UTF-8
    };
    for (const QByteArray& bytes : cases) {
        Lang::reset();
        put(program, "lang_xx.json", bytes);
        Lang::discover_external_languages(discovery());
        EXPECT_EQ(language_count("xx"), 0);
        Lang::init("xx", loading());
        EXPECT_EQ(tr("main.connect"), "Verbinden");
    }
}

TEST_F(LangTest, HugeFileIsRefused) {
    // Well-formed JSON with a usable key, so size is the only thing that can keep the text from
    // being loaded.
    QByteArray huge = "{\"main.connect\": \"";
    huge += QByteArray(50 * 1024 * 1024, 'a');
    huge += "\"}";
    put(program, "lang_xx.json", huge);
    Lang::init("xx", loading());
    EXPECT_EQ(tr("main.connect"), "Verbinden");
}

TEST_F(LangTest, LanguageCodeCannotLeaveTheSearchFolders) {
    // "lang_" + code + ".json" with this code would resolve to sub/lang_x.json.
    QDir(program.path()).mkpath("lang_a");
    // Both folders must exist. Without lang_a the path lang_a/../sub/lang_x.json would not resolve
    // on Linux, and the test would pass even if the code were not checked.
    QDir(program.path()).mkpath("sub");
    put(program, "sub/lang_x.json", R"({"main.connect": "escaped"})");
    Lang::init("a/../sub/lang_x", loading());
    EXPECT_EQ(tr("main.connect"), "Verbinden");
    EXPECT_FALSE(is_valid_language_code("a/../x"));
    EXPECT_TRUE(is_valid_language_code("pt-BR"));
}
