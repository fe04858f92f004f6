// Random texts and numbers through every encoder that takes them: a command is either whole and
// within its payload, or refused and empty. Run under the sanitizer build, a write outside the
// payload stops the test.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "link/command.h"
#include "link/device_field.h"

namespace {

// Feeds one set of random device texts, dial texts, bytes and numbers per round to a list of
// encoders, and checks the shape of each command they build. Random supplies the inputs from a
// fixed seed, so the order of the draws is part of the run: an added draw changes those after it.
// ExpectWholeOrEmpty checks what holds for any command, then the test body checks lengths that
// depend on the texts.
constexpr int kIterations = 3000;

class Random {
 public:
  explicit Random(unsigned seed) : m_engine(seed) {}

  // Both bounds can be drawn, so an index into a table of 12 needs Int(0, 11).
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }

  // Mostly dialling characters, sometimes any byte (NUL included), at any length the room allows
  // and a little past it.
  std::string Text() {
    const int length = Int(0, 3) == 0 ? Int(0, 8) : Int(0, 320);
    static const std::string kDial = "0123456789*#";
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += Int(0, 4) == 0 ? static_cast<char>(Int(0, 255))
                             : kDial[static_cast<std::size_t>(Int(0, 11))];
    }
    return text;
  }

  std::vector<BYTE> Bytes() {
    std::vector<BYTE> bytes(static_cast<std::size_t>(Int(0, 320)));
    for (BYTE& b : bytes) b = static_cast<BYTE>(Int(0, 255));
    return bytes;
  }

 private:
  std::mt19937 m_engine;
};

// Counts the characters that have a digit code; the others add nothing, as the dial command's
// length leaves them out.
int DialCount(const std::string& text) {
  int count = 0;
  for (char c : text) count += VRXDigitCode(c) != kVRXDigitUnused;
  return count;
}

// A failed ASSERT here returns from this helper alone, so the caller has to look at
// HasFatalFailure itself.
void ExpectWholeOrEmpty(const KSPVRXCommand& command) {
  ASSERT_GE(command.Length(), 0);
  ASSERT_LE(command.Length(), KSPVRXCommand::kPayloadSize);
  if (command.IsRefused()) {
    ASSERT_EQ(command.Length(), 0);
  } else {
    ASSERT_GE(command.Length(), 9);
    ASSERT_EQ(command.Payload()[0], 0x02);
    ASSERT_EQ(command.Payload()[2], 0xFF);
    ASSERT_EQ(command.Payload()[3], 0xFF);
  }
  // Bytes behind the length must still be zero; for a refused command that is the whole payload.
  for (int i = command.Length(); i < KSPVRXCommand::kPayloadSize; ++i) {
    ASSERT_EQ(command.Payload()[i], 0) << "offset " << i;
  }
}

TEST(CommandFuzz, RandomTextsStayWithinThePayload) {
  Random random(20261219);
  for (int n = 0; n < kIterations; ++n) {
    const std::string own = random.Text();
    const std::string a = random.Text();
    const std::string b = random.Text();
    const std::vector<BYTE> bytes = random.Bytes();
    const int line = random.Int(-1000, 1000);
    const int number = random.Int(-70000, 70000);
    // The length may be negative but does not exceed the bytes that exist, so a read of that many
    // stays inside the vector.
    const int length = random.Int(-5, static_cast<int>(bytes.size()));
    const BYTE* text = random.Int(0, 9) == 0 ? nullptr : bytes.data();

    const std::vector<KSPVRXCommand> commands = {
        KSPVRXMakeCallCommand(line, own, a),
        KSPVRXConsultationCommand(line, own, a),
        KSPVRXAnswerCallCommand(line, own, a),
        KSPVRXParkToOrbitCommand(line, own, a),
        KSPVRXUnparkFromOrbitCommand(line, own, a),
        KSPVRXDivertCommand(line, own, a, b),
        KSPVRXDigitsCommand(line, own, a),
        KSPVRXGroupPickupCommand(line, own, a),
        KSPVRXDirectedParkCommand(line, own, a, b),
        KSPVRXTransferToNumberCommand(line, own, a, b),
        KSPVRXSetForwardCommand(line, own, number, a),
        KSPVRXSetForwardCommand(line, own, KSPVRXSetForwardCommand::kExternalForwardType, a),
        KSPVRXSetMessageWaitingCommand(line, own, number, a),
        KSPVRXStationLockCommand(line, own, number, a),
        KSPVRXInstantMessageCommand(line, own, random.Int(0, 3), a, text, length),
        KSPVRXDisplayTextCommand(line, own, a, text, length),
        KSPVRXQueryDeviceCommand(line, own, static_cast<char>(number), a),
        KSPVRXConfiraLoginCommand(line, own, a),
        KSPVRXConfiraKeyProgramCommand(line, own, number, number),
        KSPVRXConfiraSetExecStatusCommand(line, own, number, number, a, b),
    };
    for (const KSPVRXCommand& command : commands) {
      ExpectWholeOrEmpty(command);
      if (HasFatalFailure()) FAIL() << "iteration " << n;
    }

    // Lengths follow the texts whenever a command is built.
    const KSPVRXMakeCallCommand dial(line, own, a);
    if (!dial.IsRefused()) {
      ASSERT_EQ(dial.Length(), 10 + DialCount(a));
    }
    const KSPVRXDigitsCommand digits(line, own, a);
    if (!digits.IsRefused()) {
      ASSERT_EQ(digits.Length(), 10 + static_cast<int>(a.size()));
    }
    const KSPVRXTransferToNumberCommand transfer(line, own, a, b);
    if (!transfer.IsRefused()) {
      ASSERT_EQ(transfer.Length(), 13 + static_cast<int>(b.size()));
    }
    const KSPVRXDisplayTextCommand display(line, own, a, text, length);
    if (!display.IsRefused()) {
      // Three text bytes need at least 19 bytes, and the even length makes that at least 20.
      ASSERT_EQ(display.Length() % 2, 0);
      ASSERT_GE(display.Length(), 16 + length);
    }
    // Short texts always fit: only form, never room, may refuse them.
    if (a.size() <= 59) {
      // At 59 characters the digits command still has room; the sender tests expect 60 to be
      // refused.
      ASSERT_FALSE(digits.IsRefused());
    }
    if (b.size() <= 255) {
      ASSERT_FALSE(KSPVRXDivertCommand(line, own, a, b).IsRefused());
    }
  }
}

}  // namespace
