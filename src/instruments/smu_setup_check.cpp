/*
 * Reads the SourceMeter's settings back in one query line and compares each answer with what the
 * set-up sends. Settings holds the queries in a fixed order, each paired with a check of its
 * answer. SmuSetupQuery joins the queries with ';', and SmuSetupMismatches matches the answers to
 * the settings by position, so both must come from the same SettingsOf list. The Protection check
 * drops the three source settings. SetUpSmuAndReadBack and SendLimitsAndReadBack send commands
 * first, then read back through ReadBackSmuSetup.
 */
#include "instruments/smu_setup_check.h"

#include "instruments/serial_port.h"
#include "instruments/smu_commands.h"
#include "records/number_format.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace oxtiva
{

namespace
{

constexpr double MaxCurrentLimitA = 0.005;
constexpr double MaxVoltageLimitV = 1.1;
// The power-on protection levels of the SourceMeter.
constexpr double PowerOnVoltageLimitV = 21;
constexpr double PowerOnCurrentLimitA = 1.05e-4;

QByteArray Upper(const QByteArray& text)
{
    return text.trimmed().toUpper();
}

// Tolerance is one millionth of the sent value, or 0.5e-9 when that is smaller. For 0.001 sent,
// "+1.000000E-03" agrees within 1e-9; for 0 sent, an answer must be within 0.5e-9. An answer that
// fails to parse never agrees.
bool SameNumber(const QByteArray& answer, double sent)
{
    double value = 0;
    if (!ParseScpiDouble(QString::fromLatin1(answer.trimmed()), value)) return false;
    // The instrument answers with seven significant digits; a level of 0 with six decimals.
    return std::fabs(value - sent) <= std::max(1e-6 * std::fabs(sent), 0.5e-9);
}

bool IsOne(const QByteArray& answer)
{
    return SameNumber(answer, 1);
}

// "\"VOLT:DC\",\"CURR:DC\"" or VOLT,CURR: the names without quotes and the ":DC".
QList<QByteArray> Names(const QByteArray& answer)
{
    QList<QByteArray> names;
    // The whole answer is trimmed and uppercased before splitting, so "volt:dc" and "VOLT" give
    // the same name.
    for (QByteArray name : Upper(answer).split(',')) {
        name = name.trimmed();
        name.replace('"', QByteArray()).replace('\'', QByteArray());
        if (name.endsWith(":DC")) name.chop(3);
        names.append(name);
    }
    return names;
}

// Query is sent, Name and Sent only label a mismatch, and Agrees decides whether the answer
// matches.
struct TSetting {
    QByteArray Query;
    QString Name;
    QString Sent;
    std::function<bool(const QByteArray&)> Agrees;
    bool Source = false; // part of the source, which the pump thread confirms on its own
};

QList<TSetting> Settings(const TPumpLimits& limits)
{
    const TPumpLimits sent = SentLimits(limits);
    // The list's order is both the order of the queries and the position of each answer in the
    // reply, so reordering it changes which answer each check sees.
    return {
        {":ROUT:TERM?", QStringLiteral("terminals"), QStringLiteral("REAR"),
         [](const QByteArray& a) { return Upper(a).startsWith("REAR"); }},
        {":SOUR:FUNC?", QStringLiteral("source function"), QStringLiteral("CURR"),
         [](const QByteArray& a) { return Upper(a).startsWith("CURR"); }, true},
        {":SOUR:CURR:LEV?", QStringLiteral("source current level"), QStringLiteral("0"),
         [](const QByteArray& a) { return SameNumber(a, 0); }, true},
        {":OUTP:STAT?", QStringLiteral("output"), QStringLiteral("1"), IsOne, true},
        {":SENS:VOLT:PROT:LEV?", QStringLiteral("voltage protection level"),
         ScpiGeneral(sent.VoltageV), [v = sent.VoltageV](const QByteArray& a) {
             return SameNumber(a, v);
         }},
        {":SENS:CURR:PROT:LEV?", QStringLiteral("current protection level"),
         ScpiGeneral(sent.CurrentA), [i = sent.CurrentA](const QByteArray& a) {
             return SameNumber(a, i);
         }},
        {":SENS:FUNC:CONC?", QStringLiteral("concurrent measurement"), QStringLiteral("ON"), IsOne},
        {":SENS:FUNC?", QStringLiteral("measured functions"), QStringLiteral("\"VOLT\", \"CURR\""),
         [](const QByteArray& a) {
             const QList<QByteArray> names = Names(a);
             return names.size() == 2 && names.contains("VOLT") && names.contains("CURR");
         }},
        // The reading's fields are taken in this order: voltage, then current.
        {":FORM:ELEM?", QStringLiteral("reply format"), QStringLiteral("VOLT,CURR"),
         [](const QByteArray& a) { return Names(a) == QList<QByteArray>{"VOLT", "CURR"}; }},
    };
}

QList<TSetting> SettingsOf(const TPumpLimits& limits, TSmuCheck check)
{
    // With Protection the three Source entries go, leaving six queries; WholeSetup keeps all nine.
    QList<TSetting> settings = Settings(limits);
    if (check == TSmuCheck::Protection)
        settings.removeIf([](const TSetting& s) { return s.Source; });
    return settings;
}

} // namespace

TPumpLimits SentLimits(const TPumpLimits& limits)
{
    // A request of -0.002 A and 2 V is sent as 0.002 A and 1.1 V.
    return {std::min(std::fabs(limits.CurrentA), MaxCurrentLimitA),
            std::min(std::fabs(limits.VoltageV), MaxVoltageLimitV)};
}

QString MismatchText(const TSettingMismatch& mismatch)
{
    return mismatch.Setting + QStringLiteral(": sent ") + mismatch.Sent +
           QStringLiteral(", the instrument answered ") + mismatch.Answered;
}

QByteArray SmuSetupQuery(TSmuCheck check)
{
    QList<QByteArray> queries;
    // Default limits are enough here, because the limits only affect the expected answers, never
    // the queries.
    for (const TSetting& setting : SettingsOf({}, check))
        queries.append(setting.Query);
    return queries.join(';') + "\r";
}

QList<TSettingMismatch> SmuSetupMismatches(const QByteArray& reply, const TPumpLimits& limits,
                                           TSmuCheck check)
{
    const QList<TSetting> settings = SettingsOf(limits, check);
    const QList<QByteArray> answers = reply.split(';');
    QList<TSettingMismatch> mismatches;
    // Answers are matched by position. With six settings and a five-answer reply, the sixth
    // setting is reported as answered with "nothing".
    for (qsizetype i = 0; i < settings.size(); ++i) {
        // A blank answer counts as missing, so it is reported as "nothing" instead of being passed
        // to Agrees.
        const bool answered = i < answers.size() && !answers[i].trimmed().isEmpty();
        if (answered && settings[i].Agrees(answers[i])) continue;
        mismatches.append({settings[i].Name, settings[i].Sent,
                           answered ? QString::fromLatin1(answers[i].trimmed())
                                    : QStringLiteral("nothing")});
    }
    // A longer reply answers something else as well.
    if (answers.size() > settings.size())
        mismatches.append({QStringLiteral("reply"), QString::number(settings.size()) +
                                                        QStringLiteral(" answers"),
                           QString::fromLatin1(reply)});
    return mismatches;
}

bool AnswersAsPoweredOn(const QByteArray& reply, TSmuCheck check)
{
    const QList<TSetting> settings = SettingsOf({}, check);
    const QList<QByteArray> answers = reply.split(';');
    // Finds a query's answer by its position among the settings. A query outside the check, or
    // beyond the reply's answers, gives an empty answer.
    const auto answerTo = [&](const QByteArray& query) {
        for (qsizetype i = 0; i < settings.size() && i < answers.size(); ++i)
            if (settings[i].Query == query) return answers[i];
        return QByteArray();
    };
    // Either front terminals alone, or both protection levels at their power-on values, count as
    // an instrument that has lost its set-up.
    return Upper(answerTo(":ROUT:TERM?")).startsWith("FRON") ||
           (SameNumber(answerTo(":SENS:VOLT:PROT:LEV?"), PowerOnVoltageLimitV) &&
            SameNumber(answerTo(":SENS:CURR:PROT:LEV?"), PowerOnCurrentLimitA));
}

TSmuSetupReport ReadBackSmuSetup(TSerialPort& com, const TPumpLimits& limits, TSmuCheck check)
{
    TSmuSetupReport report;
    const TSerialResponse r = com.Send2(SmuSetupQuery(check), TReplyShape::Any());
    report.Status = r.Status;
    // A successful exchange with an empty response is still a failure, so a report with no Status
    // always has a reply to compare.
    if (report.Status.isEmpty() && r.Response.isEmpty()) report.Status = "Empty reply";
    if (!report.Status.isEmpty()) return report;
    report.Reply = r.Response;
    report.Mismatches = SmuSetupMismatches(r.Response, limits, check);
    return report;
}

TSmuSetupReport SetUpSmuAndReadBack(TSerialPort& com, const TPumpLimits& limits)
{
    // The outcome of each send is not checked; the read-back that follows is what decides whether
    // the set-up holds.
    for (const QByteArray& command : SmuSetupCommands(limits.CurrentA, limits.VoltageV))
        com.Send2(command, false);
    return ReadBackSmuSetup(com, limits, TSmuCheck::WholeSetup);
}

TSmuSetupReport SendLimitsAndReadBack(TSerialPort& com, const TPumpLimits& limits)
{
    const QList<QByteArray> setup = SmuSetupCommands(limits.CurrentA, limits.VoltageV);
    // The protection commands are taken from the set-up list itself, so their text and clamping
    // match the full set-up exactly.
    for (const QByteArray& command : setup)
        if (command.startsWith(":SENS:VOLT:PROT:LEV ") || command.startsWith(":SENS:CURR:PROT:LEV "))
            com.Send2(command, false);
    return ReadBackSmuSetup(com, limits, TSmuCheck::Protection);
}

} // namespace oxtiva
