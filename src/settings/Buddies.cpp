/*
 * Brings the buddy data of a settings record into one form, a list of objects with call, sound and
 * enabled, and draws the callsigns from typed buddies. The migration works on the record in place
 * and in two stages: it first fills an empty list from the comma text, then walks the list and
 * rebuilds entries held as text. Text that opens with a brace goes through a small strict parser;
 * plain text is taken as a bare callsign. Both routes build their entry in the same helper, so
 * trimming and upper-casing happen in one place.
 */
#include "settings/Buddies.h"

#include <QSet>
#include <QString>
#include <cctype>
#include <string>

namespace orvenda {

namespace {

std::string trimmed_upper(const std::string& s) {
    return QString::fromStdString(s).trimmed().toUpper().toStdString();
}

Json buddy_entry(const std::string& call, const std::string& sound = "bling", bool enabled = true) {
    Json entry = Json::object();
    entry["call"] = trimmed_upper(call);
    entry["sound"] = sound;
    entry["enabled"] = enabled;
    return entry;
}

// A tiny reader for {name: value, ...} with quoted names, quoted texts, True/False/None and integers.
class LiteralReader {
public:
    explicit LiteralReader(std::string_view text) : s_(text) {}

    // Reads one flat object and gives up with nullopt at the first thing that does not fit, so a
    // caller never gets a half-read entry. Values cannot be nested. If a name occurs twice, the
    // later value wins.
    std::optional<Json> object() {
        skip_ws();
        if (!eat('{')) return std::nullopt;
        Json out = Json::object();
        skip_ws();
        if (eat('}')) return finish(out);
        while (true) {
            skip_ws();
            auto name = quoted();
            if (!name) return std::nullopt;
            skip_ws();
            if (!eat(':')) return std::nullopt;
            skip_ws();
            auto value = scalar();
            if (!value) return std::nullopt;
            out[*name] = *value;
            skip_ws();
            if (eat(',')) {
                skip_ws();
                if (eat('}')) return finish(out);  // trailing comma
                continue;
            }
            if (eat('}')) return finish(out);
            return std::nullopt;
        }
    }

private:
    // Only white space may follow the closing brace; "{'call': 'a'} x" is refused as a whole.
    std::optional<Json> finish(Json& out) {
        skip_ws();
        if (pos_ != s_.size()) return std::nullopt;
        return std::move(out);
    }
    void skip_ws() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool eat(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The closing quote must be of the same kind as the opening one, so "it's" in double quotes
    // reads as one text. After a backslash, n and t become newline and tab, and other characters
    // stand for themselves.
    std::optional<std::string> quoted() {
        if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '"')) return std::nullopt;
        const char q = s_[pos_++];
        std::string out;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == q) return out;
            if (c == '\\') {
                if (pos_ >= s_.size()) return std::nullopt;
                c = s_[pos_++];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
            }
            out += c;
        }
        return std::nullopt;
    }
    bool word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        const std::size_t end = pos_ + w.size();
        // The word must end here: "True1" or "None_x" is not accepted as True or None.
        if (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_')) return false;
        pos_ = end;
        return true;
    }
    std::optional<Json> scalar() {
        if (auto q = quoted()) return Json(*q);
        if (word("True") || word("true")) return Json(true);
        if (word("False") || word("false")) return Json(false);
        if (word("None") || word("null")) return Json(nullptr);
        // At most 18 characters are taken, the minus sign included, so std::stoll cannot overflow.
        // A longer number leaves digits behind, and object() then fails because it finds neither a
        // comma nor a brace.
        const std::size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) && pos_ - start < 18) ++pos_;
        if (pos_ == start || (pos_ == start + 1 && s_[start] == '-')) return std::nullopt;
        return Json(std::stoll(std::string(s_.substr(start, pos_ - start))));
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

bool starts_with_brace(const std::string& s) {
    const QString t = QString::fromStdString(s).trimmed();
    return t.startsWith(QLatin1Char('{'));
}

}  // namespace

std::optional<Json> parse_buddy_literal(std::string_view text) {
    auto obj = LiteralReader(text).object();
    if (!obj) return std::nullopt;
    const auto call = obj->find("call");
    // The call is the one required field. A sound or enabled of the wrong type falls back to its
    // default instead of rejecting the entry.
    if (call == obj->end() || !call->is_string()) return std::nullopt;
    const auto sound = obj->find("sound");
    const auto enabled = obj->find("enabled");
    return buddy_entry(call->get<std::string>(),
                       sound != obj->end() && sound->is_string() ? sound->get<std::string>() : "bling",
                       enabled != obj->end() && enabled->is_boolean() ? enabled->get<bool>() : true);
}

bool migrate_buddies(Json& record) {
    bool changed = false;
    // A list that already has entries takes precedence: the comma text is then neither read nor
    // emptied.
    const bool buddies_empty =
        !record.contains("buddies") || !record["buddies"].is_array() || record["buddies"].empty();
    const auto old = record.find("buddy_calls");
    if (old != record.end() && old->is_string() && !old->get<std::string>().empty() && buddies_empty) {
        Json list = Json::array();
        QSet<QString> seen;
        for (const QString& part : QString::fromStdString(old->get<std::string>()).split(QLatin1Char(','))) {
            const QString call = part.trimmed().toUpper();
            // Duplicates are compared after trimming and upper-casing: "n0call, N0CALL,,x1y" gives
            // N0CALL and X1Y.
            if (call.isEmpty() || seen.contains(call)) continue;
            seen.insert(call);
            list.push_back(buddy_entry(call.toStdString()));
        }
        record["buddies"] = std::move(list);
        record["buddy_calls"] = "";
        changed = true;
    }

    // Looked up only now, so that a list just built above is found too.
    auto buddies = record.find("buddies");
    if (buddies == record.end() || !buddies->is_array()) return changed;
    Json repaired = Json::array();
    bool converted = false;
    for (const Json& entry : *buddies) {
        if (entry.is_string()) {
            const std::string text = entry.get<std::string>();
            converted = true;
            // Text with a brace that cannot be parsed is dropped, as is blank text; both still
            // count as a conversion, so the record is reported as changed.
            if (starts_with_brace(text)) {
                if (auto parsed = parse_buddy_literal(text)) repaired.push_back(std::move(*parsed));
            } else if (!QString::fromStdString(text).trimmed().isEmpty()) {
                repaired.push_back(buddy_entry(text));
            }
            continue;
        }
        if (entry.is_object()) {
            const auto call = entry.find("call");
            // Here a whole literal sits inside the call field of an object. Once parsed, it
            // replaces the outer object, including that object's sound and enabled. If it cannot
            // be parsed, the object is kept as it stands.
            if (call != entry.end() && call->is_string() && starts_with_brace(call->get<std::string>())) {
                if (auto parsed = parse_buddy_literal(call->get<std::string>())) {
                    repaired.push_back(std::move(*parsed));
                    converted = true;
                    continue;
                }
            }
        }
        repaired.push_back(entry);
    }
    if (converted) {
        *buddies = std::move(repaired);
        changed = true;
    }
    return changed;
}

QStringList buddy_callsigns(const std::vector<Buddy>& buddies) {
    QSet<QString> calls;
    for (const Buddy& b : buddies)
        if (!b.call.isEmpty()) calls.insert(b.call);
    QStringList sorted(calls.begin(), calls.end());
    // The set removes duplicates but has no defined order; sorting makes the result repeatable.
    sorted.sort();
    return sorted;
}

}  // namespace orvenda
