/*
 * Answers the simulator's text control lines. AnswerControlLine takes the first word as the verb
 * and hands the rest to a handler for that verb, or for a pair of verbs. Each handler splits
 * further words with NextWord, refuses words left over, and then changes the named instrument link
 * or the simulated cell, or reads the link's log. The answer is "ok", a value, or a line starting
 * "error". The handlers that change the cell or restart an instrument call AdvanceModel before the
 * change.
 */
#include "control_channel.h"

#include "simulator.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace oxtiva::sim
{

namespace
{

// Splits off the first blank-separated word; the rest keeps its inner blanks.
std::string NextWord(std::string& rest)
{
    // Only blanks separate words; a tab stays inside a word.
    const auto start = rest.find_first_not_of(' ');
    // A rest of nothing but blanks is cleared too, so callers can test rest.empty() to know that
    // no words are left.
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    const auto end = rest.find(' ', start);
    std::string word = rest.substr(start, end == std::string::npos ? end : end - start);
    // Only the one blank right after the word is dropped: for rest "smu  :READ?" the word is "smu"
    // and rest becomes " :READ?", leading blank kept.
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return word;
}

std::string AnswerFault(std::string rest, TSimulator& simulator)
{
    // Expects exactly "<instrument> <fault name>"; a third word makes even a known fault name fail
    // as unknown.
    const std::string instrument = NextWord(rest);
    const std::string name = NextWord(rest);
    TInstrumentLink* link = simulator.Link(instrument);
    if (!link) return "error unknown instrument " + instrument;
    auto fault = FaultFromName(name);
    if (!fault || !rest.empty()) return "error unknown fault " + name;
    std::string error;
    // SetFault's own message, for example a fault that the instrument cannot show, follows "error
    // ".
    if (!link->SetFault(*fault, error)) return "error " + error;
    return "ok";
}

// "late smu 600 0.02", "pause dmm 40": a timing fault of the instrument's replies.
std::string AnswerReplyTiming(const std::string& verb, std::string rest, TSimulator& simulator)
{
    const std::string instrument = NextWord(rest);
    TInstrumentLink* link = simulator.Link(instrument);
    if (!link) return "error unknown instrument " + instrument;
    // An optional third word is the probability, joined as "600:0.02" for ParseReplyDelay; without
    // it the delay word is parsed alone.
    std::string delayText = NextWord(rest);
    const std::string probability = NextWord(rest);
    if (!probability.empty()) delayText += ':' + probability;
    const auto delay = ParseReplyDelay(delayText);
    if (!delay || !rest.empty()) return "error bad " + verb + " " + delayText;
    // The flag tells SetReplyDelay whether this is the late delay or the pause, and the timing
    // read here is written back whole.
    TReplyTiming timing = link->ReplyTiming();
    SetReplyDelay(timing, verb == "late", *delay);
    link->SetReplyTiming(timing);
    return "ok";
}

std::string AnswerHistory(std::string rest, TSimulator& simulator)
{
    TInstrumentLink* link = simulator.Link(NextWord(rest));
    const std::string count = NextWord(rest);
    char* end = nullptr;
    const unsigned long n = std::strtoul(count.c_str(), &end, 10);
    // A missing instrument, a count that does not parse to its end, and extra words all get the
    // same answer.
    if (!link || count.empty() || *end != '\0' || !rest.empty()) return "error bad history request";
    return link->Log().History(n);
}

std::string AnswerCount(std::string rest, TSimulator& simulator)
{
    // The prefix is everything after "count smu ", blanks and quotes included.
    const std::string instrument = NextWord(rest);
    TInstrumentLink* link = simulator.Link(instrument);
    if (!link) return "error unknown instrument " + instrument;
    // The rest goes to Count untouched, so "count smu " with nothing after it passes an empty
    // prefix.
    return std::to_string(link->Log().Count(rest));
}

std::string AnswerSet(std::string rest, TSimulator& simulator)
{
    const std::string what = NextWord(rest);
    const std::string text = NextWord(rest);
    char* end = nullptr;
    // errno is cleared first, so that a range error from this strtod is not confused with an older
    // one.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Exactly one value word: empty, partly numeric, out of range, infinite or NaN text, or a
    // third word, is refused before the model is touched.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || !rest.empty())
        return "error bad value " + text;
    // The model is advanced even when the name then turns out unknown.
    simulator.AdvanceModel();
    // Temperatures must lie above -273.15 and pO2 above zero; "set temp -300", "set po2 0" and an
    // unknown name all get the cannot-set answer.
    if (what == "temp" && value > -273.15)
        simulator.Cell().SetTempC(value);
    else if (what == "furnace" && value > -273.15)
        simulator.Cell().SetFurnaceC(value);
    else if (what == "cold" && value > -273.15)
        simulator.Cell().SetColdC(value);
    else if (what == "po2" && value > 0)
        simulator.Cell().SetPO2(value);
    else
        return "error cannot set " + what + " to " + text;
    return "ok";
}

// The line held against others, and register replies of another style:
// "intrude smu" answers "sent" when a second opener got through and sent "*RST",
// "refused" when the line was held; "registers dmm padded|plain".
std::string AnswerHeldLine(const std::string& verb, std::string rest, TSimulator& simulator)
{
    TInstrumentLink* link = simulator.Link(NextWord(rest));
    const std::string style = NextWord(rest);
    if (!link || !rest.empty()) return "error bad " + verb + " request";
    // Any style word after "intrude" gives "refused" without asking the link.
    if (verb == "intrude") return style.empty() && link->IntruderGetsThrough() ? "sent" : "refused";
    if (style != "padded" && style != "plain") return "error unknown style " + style;
    link->Instrument().PaddedRegisterReplies = style == "padded";
    return "ok";
}

// "chance smu junk 0.05": a fault that strikes single replies at random.
std::string AnswerFaultChance(std::string rest, TSimulator& simulator)
{
    TInstrumentLink* link = simulator.Link(NextWord(rest));
    const auto fault = FaultFromName(NextWord(rest));
    const std::string text = NextWord(rest);
    char* end = nullptr;
    const double probability = std::strtod(text.c_str(), &end);
    // The !(...) form also refuses NaN; vanish and silent are refused here because they close the
    // line or stop commands rather than spoil single replies.
    if (!link || !fault || text.empty() || *end != '\0' ||
        !(probability >= 0 && probability <= 1) || !rest.empty() || *fault == TFault::Vanish ||
        *fault == TFault::Silent)
        return "error bad chance request";
    // SetFaultChance replaces an earlier chance for the same fault, and 0 removes it.
    link->SetFaultChance(*fault, probability);
    return "ok";
}

// "refuse smu :SOUR:FUNC VOLT": lines with that text are not executed; "refuse smu" alone
// takes it back.
std::string AnswerRefuse(std::string rest, TSimulator& simulator)
{
    TInstrumentLink* link = simulator.Link(NextWord(rest));
    if (!link) return "error bad refuse request";
    const auto start = rest.find_first_not_of(' ');
    // Everything after the instrument, less its leading blanks, is the refused text, inner blanks
    // kept; nothing left clears the refusal.
    link->SetRefused(start == std::string::npos ? std::string() : rest.substr(start));
    return "ok";
}

// "restart smu" or "restart smu 2000": the instrument switched off and on, deaf for that
// many milliseconds (none without) and then in its power-on state.
std::string AnswerRestart(std::string rest, TSimulator& simulator)
{
    TInstrumentLink* link = simulator.Link(NextWord(rest));
    const std::string text = NextWord(rest);
    char* end = nullptr;
    // No number means no deaf time; a number must parse to its end and not be negative.
    const long deafMs = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (!link || (!text.empty() && (*end != '\0' || deafMs < 0)) || !rest.empty())
        return "error bad restart request";
    simulator.AdvanceModel();
    link->Restart(TSimClock::now(), static_cast<int>(deafMs));
    return "ok";
}

} // namespace

std::string AnswerControlLine(const std::string& line, TSimulator& simulator)
{
    // NextWord consumes its argument, so the handlers get the rest while line stays whole for the
    // error answer.
    std::string rest = line;
    const std::string verb = NextWord(rest);
    if (verb == "fault") return AnswerFault(rest, simulator);
    if (verb == "count") return AnswerCount(rest, simulator);
    // state and oxygen take no words; with words after them they fall through to the unknown-line
    // error.
    if (verb == "state" && rest.find_first_not_of(' ') == std::string::npos)
        return simulator.StateLine();
    if (verb == "set") return AnswerSet(rest, simulator);
    if (verb == "late" || verb == "pause") return AnswerReplyTiming(verb, rest, simulator);
    if (verb == "history") return AnswerHistory(rest, simulator);
    if (verb == "oxygen" && rest.find_first_not_of(' ') == std::string::npos)
        return simulator.OxygenLine();
    if (verb == "intrude" || verb == "registers") return AnswerHeldLine(verb, rest, simulator);
    if (verb == "chance") return AnswerFaultChance(rest, simulator);
    if (verb == "refuse") return AnswerRefuse(rest, simulator);
    if (verb == "restart") return AnswerRestart(rest, simulator);
    // last needs exactly an instrument name; otherwise it falls through to the final error.
    if (verb == "last") {
        TInstrumentLink* link = simulator.Link(NextWord(rest));
        if (link && rest.empty()) return link->Log().Last();
    }
    return "error unknown control line: " + line;
}

} // namespace oxtiva::sim
