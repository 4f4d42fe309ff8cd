/*
 * Builds German sentences for speech from times, callsigns and talk groups. speakable_text
 * rewrites a finished display line by pattern, while the two entry functions assemble their
 * sentence from separate fields. Both ways lead through spoken_time and TTS::callsign_to_nato, so
 * a time or callsign sounds the same wherever it comes from.
 */
#include "speech/SpokenText.h"

#include <QRegularExpression>
#include <QStringList>

#include "speech/TTS.h"

namespace orvenda {

QString spoken_time(const QString& time_str) {
    const QStringList parts = time_str.trimmed().split(QLatin1Char(':'));
    bool ok_h = false;
    const int h = parts.value(0).toInt(&ok_h);
    bool ok_m = true;
    // A missing minute part counts as 0, so "9" becomes "9 Uhr". Seconds are neither checked nor
    // spoken.
    const int m = parts.size() > 1 ? parts[1].toInt(&ok_m) : 0;
    if (!ok_h || !ok_m || h < 0 || m < 0) return time_str;
    return m == 0 ? QStringLiteral("%1 Uhr").arg(h) : QStringLiteral("%1 Uhr %2").arg(h).arg(m);
}

bool has_proper_name(std::uint32_t tg, const QString& name) {
    // The placeholder must carry the same number: for 262, "TG 262" is no proper name but "TG 91"
    // is.
    return !name.isEmpty() && name != QStringLiteral("TG %1").arg(tg);
}

QString speakable_text(const QString& shown) {
    static const QStringList SYMBOLS = {
        QStringLiteral("🔊"), QStringLiteral("📡"), QStringLiteral("📻"), QStringLiteral("🟢"), QStringLiteral("🟠"),
        QStringLiteral("🔴"), QStringLiteral("·"), QStringLiteral("│"), QStringLiteral("→"),    QStringLiteral("📍")};
    static const QRegularExpression DURATION(QStringLiteral("\\[(\\d+):(\\d{2})\\]"));
    static const QRegularExpression CLOCK(QStringLiteral("\\b\\d{1,2}:\\d{2}:\\d{2}\\b"));
    static const QRegularExpression CALL(QStringLiteral("\\b[A-Z]{1,2}\\d[A-Z]{1,4}(?:-[A-Z0-9]+)?\\b"));
    static const QRegularExpression SPACE(QStringLiteral("\\s+"));

    QString text = shown;
    for (const QString& s : SYMBOLS) text.replace(s, QStringLiteral(" "));
    // Replaces each match with what spoken returns. The result grows in out and text is assigned
    // only after the loop, so the match positions stay valid while text is being copied.
    const auto substitute = [&text](const QRegularExpression& re, auto spoken) {
        QString out;
        int from = 0;
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from) + spoken(m);
            from = m.capturedEnd();
        }
        text = out + text.mid(from);
    };
    substitute(DURATION, [](const QRegularExpressionMatch& m) {
        const int mins = m.captured(1).toInt(), secs = m.captured(2).toInt();
        // Zero minutes are left out: "[0:07]" becomes "7 Sekunden", "[2:05]" becomes "2 Minuten 5
        // Sekunden".
        return mins == 0 ? QStringLiteral("%1 Sekunden").arg(secs)
                         : QStringLiteral("%1 Minuten %2 Sekunden").arg(mins).arg(secs);
    });
    substitute(CLOCK, [](const QRegularExpressionMatch& m) { return spoken_time(m.captured(0)); });
    // CALL also takes in a suffix such as "-TRX", which callsign_to_nato cuts off, so the suffix
    // disappears instead of being left in the text.
    substitute(CALL, [](const QRegularExpressionMatch& m) { return TTS::callsign_to_nato(m.captured(0)); });
    return text.replace(SPACE, QStringLiteral(" ")).trimmed();
}

QString spoken_live_entry(const QString& call, std::uint32_t tg, const QString& tg_name) {
    QString text = TTS::callsign_to_nato(call) + QStringLiteral(", TG %1").arg(tg);
    if (tg != 0 && has_proper_name(tg, tg_name)) text += QStringLiteral(", ") + tg_name;
    return text;
}

QString spoken_history_entry(const QString& time, const QString& call, std::uint32_t tg, const QString& tg_name,
                             int count) {
    // The name is withheld from spoken_live_entry and added below, where talk group 0 is not
    // excluded. Passing it here as well would speak it twice.
    QString text = spoken_time(time) + QStringLiteral(", ") + spoken_live_entry(call, tg, QString());
    if (has_proper_name(tg, tg_name)) text += QStringLiteral(", ") + tg_name;
    // With 262, "Nord" and a count of 3, the sentence ends in ", TG 262, Nord, 3 mal".
    if (count > 1) text += QStringLiteral(", %1 mal").arg(count);
    return text;
}

}  // namespace orvenda
