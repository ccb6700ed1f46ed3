// What the read-back of the SourceMeter's set-up accepts and what it names.
#include "instruments/smu_setup_check.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxtiva;

namespace
{

// As a 2401 answers SmuSetupQuery after the set-up with 1 mA and 0.9 V.
const QByteArray SetUpReply =
    "REAR;CURR;+0.000000E+00;1;+9.000000E-01;+1.000000E-03;1;\"VOLT:DC\",\"CURR:DC\";VOLT,CURR";
// The answers to the Protection query: the WholeSetup answers without the source function, the
// source level and the output state.
const QByteArray ProtectionReply =
    "REAR;+9.000000E-01;+1.000000E-03;1;\"VOLT:DC\",\"CURR:DC\";VOLT,CURR";
// The current limit comes first: 1 mA, then 0.9 V.
const TPumpLimits Default{0.001, 0.9};

TEST(SmuSetupCheck, OneQueryLineAsksForEverySettingInTheOrderOfItsAnswers)
{
    // Both queries are one line ended by a carriage return, and the reply's answers are split at
    // ';' in this order.
    EXPECT_EQ(SmuSetupQuery(TSmuCheck::WholeSetup),
              ":ROUT:TERM?;:SOUR:FUNC?;:SOUR:CURR:LEV?;:OUTP:STAT?;:SENS:VOLT:PROT:LEV?;"
              ":SENS:CURR:PROT:LEV?;:SENS:FUNC:CONC?;:SENS:FUNC?;:FORM:ELEM?\r");
    EXPECT_EQ(SmuSetupQuery(TSmuCheck::Protection),
              ":ROUT:TERM?;:SENS:VOLT:PROT:LEV?;:SENS:CURR:PROT:LEV?;:SENS:FUNC:CONC?;"
              ":SENS:FUNC?;:FORM:ELEM?\r");
}

TEST(SmuSetupCheck, ASetUpThatHoldsEverythingSentAgrees)
{
    // Every answer of SetUpReply matches what the Default limits would have sent, so no mismatch
    // is listed.
    EXPECT_TRUE(SmuSetupMismatches(SetUpReply, Default, TSmuCheck::WholeSetup).isEmpty());
    EXPECT_TRUE(SmuSetupMismatches(ProtectionReply, Default, TSmuCheck::Protection).isEmpty());
    // Limits above the maximum are sent, and so expected, as the maximum; magnitudes.
    const QByteArray atMaximum = QByteArray(ProtectionReply)
                                     .replace("+9.000000E-01", "+1.100000E+00")
                                     .replace("+1.000000E-03", "+5.000000E-03");
    // A current of -0.01 A is taken by its magnitude, 0.01 A, which lies above the maximum, so 5
    // mA is expected; 2 V likewise becomes the 1.1 V maximum.
    EXPECT_TRUE(SmuSetupMismatches(atMaximum, {-0.01, 2}, TSmuCheck::Protection).isEmpty());
}

// A lost ":SENS:CURR:PROT:LEV 0.001" leaves the 1 A of ":SENS:CURR:PROT 1".
TEST(SmuSetupCheck, EachSettingTheInstrumentDoesNotHoldIsNamedWithWhatWasSentAndAnswered)
{
    // Three answers change: the current protection level, the terminals, and the elements, which
    // now include RES, TIME and STAT.
    const QByteArray reply = QByteArray(SetUpReply)
                                 .replace("+1.000000E-03", "+1.000000E+00")
                                 .replace("REAR", "FRON")
                                 .replace("VOLT,CURR", "VOLT,CURR,RES,TIME,STAT");
    const QList<TSettingMismatch> mismatches =
        SmuSetupMismatches(reply, Default, TSmuCheck::WholeSetup);
    // The mismatches come in query order: terminals, then current protection level, then reply
    // format.
    ASSERT_EQ(mismatches.size(), 3);
    EXPECT_EQ(MismatchText(mismatches[0]),
              "terminals: sent REAR, the instrument answered FRON");
    EXPECT_EQ(MismatchText(mismatches[1]),
              "current protection level: sent 0.001, the instrument answered +1.000000E+00");
    // For the format only the setting's name is checked, not its text.
    EXPECT_EQ(mismatches[2].Setting, "reply format");
}

TEST(SmuSetupCheck, AShortOrLongReplyMissesOrAddsAnswers)
{
    // Only two answers arrive, so each of the four settings after them is a mismatch.
    const QList<TSettingMismatch> shortReply =
        SmuSetupMismatches("REAR;+9.000000E-01", Default, TSmuCheck::Protection);
    ASSERT_EQ(shortReply.size(), 4);
    EXPECT_EQ(shortReply[0].Setting, "current protection level");
    // A missing answer is shown as "nothing".
    EXPECT_EQ(shortReply[0].Answered, "nothing");
    // One answer beyond the sixth gives one mismatch of its own.
    EXPECT_EQ(SmuSetupMismatches(ProtectionReply + ";1", Default, TSmuCheck::Protection).size(), 1);
    // The functions in either order, but not one alone; the elements in their order.
    EXPECT_TRUE(SmuSetupMismatches(QByteArray(ProtectionReply).replace("\"VOLT:DC\",\"CURR:DC\"",
                                                                       "\"CURR:DC\",\"VOLT:DC\""),
                                   Default, TSmuCheck::Protection)
                    .isEmpty());
    // A single function where two were sent is one mismatch.
    EXPECT_EQ(SmuSetupMismatches(
                  QByteArray(ProtectionReply).replace("\"VOLT:DC\",\"CURR:DC\"", "\"CURR:DC\""),
                  Default, TSmuCheck::Protection)
                  .size(),
              1);
    // The elements must keep their order, so swapping them is one mismatch.
    EXPECT_EQ(SmuSetupMismatches(QByteArray(ProtectionReply).replace("VOLT,CURR", "CURR,VOLT"),
                                 Default, TSmuCheck::Protection)
                  .size(),
              1);
}

TEST(SmuSetupCheck, TheInstrumentsPowerOnStateIsKnownAsSuch)
{
    // Front terminals, 21 V, 105 µA, only the current function, and all five elements.
    const QByteArray powerOn =
        "FRON;+2.100000E+01;+1.050000E-04;1;\"CURR:DC\";VOLT,CURR,RES,TIME,STAT";
    EXPECT_TRUE(AnswersAsPoweredOn(powerOn, TSmuCheck::Protection));
    // The reply of a set-up that worked is not taken as a power-on.
    EXPECT_FALSE(AnswersAsPoweredOn(ProtectionReply, TSmuCheck::Protection));
    // A limit lost on the line alone is no power-on.
    EXPECT_FALSE(AnswersAsPoweredOn(QByteArray(ProtectionReply).replace("+1.000000E-03", "+1.000000E+00"),
                                    TSmuCheck::Protection));
}

} // namespace
