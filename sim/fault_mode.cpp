/*
 * Maps fault names to TFault values and decides what bytes a reply puts on the line under each
 * fault: nothing, a fixed junk line, half the text, or a reading rewritten as overflow, split by
 * an inner terminator or given a third field. FaultFits keeps two faults to one kind of
 * instrument. A fault that does not touch a given reply falls through to the reply's own text plus
 * the terminator.
 */
#include "fault_mode.h"

#include "scpi_command.h"

#include <algorithm>
#include <array>
#include <utility>

namespace oxtiva::sim
{

namespace
{

constexpr const char* Terminator = "\r";

// Matching in FaultFromName is exact, case included; a name not listed gives nothing.
const std::array<std::pair<const char*, TFault>, 10> Names = {{
    {"none", TFault::None},
    {"no-reply", TFault::NoReply},
    {"junk", TFault::Junk},
    {"half", TFault::Half},
    {"overflow", TFault::Overflow},
    {"three-fields", TFault::ThreeFields},
    {"silent", TFault::Silent},
    {"front-inputs", TFault::FrontInputs},
    {"vanish", TFault::Vanish},
    {"split", TFault::Split},
}};

} // namespace

std::optional<TFault> FaultFromName(const std::string& name)
{
    for (const auto& [text, fault] : Names)
        if (name == text) return fault;
    return std::nullopt;
}

bool FaultFits(TFault fault, bool isSourceMeter)
{
    if (fault == TFault::ThreeFields) return isSourceMeter;
    if (fault == TFault::FrontInputs) return !isSourceMeter;
    return true;
}

std::optional<std::string> ShapeReply(TFault fault, const TReply& reply, bool isSourceMeter)
{
    const bool reading = reply.kind == TReplyKind::Reading;
    switch (fault) {
    case TFault::NoReply:
    case TFault::Silent:
    case TFault::Vanish:
        return std::nullopt;
    case TFault::Junk:
        return std::string("#J?nk!x") + Terminator;
    case TFault::Half:
        // No terminator is added: "+1.5E-01" of 8 bytes leaves as "+1.5".
        return reply.text.substr(0, reply.text.size() / 2);
    case TFault::Overflow:
        // In the instruments' own reading format, as a real one writes it; the answers
        // before a reading in the same line (a place mark's) stay as they are.
        if (reading) {
            const auto last = reply.text.rfind(';');
            const std::string before =
                last == std::string::npos ? std::string() : reply.text.substr(0, last + 1);
            return before +
                   (isSourceMeter ? FormatSmuReading(OverflowValue, OverflowValue)
                                  : FormatDmmReading(OverflowValue)) +
                   Terminator;
        }
        break;
    case TFault::Split:
        // The reading's own middle, wherever the marks' answers around it leave it.
        if (reading) {
            std::string text = reply.text;
            std::size_t from = 0;
            while (from < text.size()) {
                const std::size_t end = std::min(text.find(';', from), text.size());
                // For "A;+1.0E-01,+2.0E-04" the loop skips "A" and puts the '\r' at 2 + 17 / 2 =
                // 10, the comma.
                const bool number = (text[from] == '+' || text[from] == '-') &&
                                    text.find('E', from) < end;
                if (number) {
                    text[from + (end - from) / 2] = '\r';
                    break;
                }
                from = end + 1;
            }
            return text + Terminator;
        }
        break;
    case TFault::ThreeFields:
        if (reading) return reply.text + ",+0.000000E+00" + Terminator;
        break;
    case TFault::FrontInputs:
        if (reply.kind == TReplyKind::InputSwitch) return std::string("1") + Terminator;
        break;
    case TFault::None:
        break;
    }
    return reply.text + Terminator;
}

} // namespace oxtiva::sim
