// The spinner's conversation with the kit, checked on the recording kit.
#include "program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_kit.h"
#include "spinner.h"

namespace {

using Names = std::vector<std::string>;

// Runs RunSpinner against a kit that records every call, then compares the names and arguments
// with the expected conversation. A KitScript sets how many passes run and what the kit answers,
// and Holding builds one for keys held over a range of passes. ResetRecordingKit must come before
// each run, because it installs the script and starts a new record. RunWith does both steps and
// extracts the scale and angle of each draw.
constexpr int kEscape = 1, kUp = 200, kLeft = 203, kRight = 205, kDown = 208;

// A windowed start-up in call order. The tests index RecordedCalls by these positions, so calls[5]
// is LoadPicture.
const Names kSetUp = {"SetWindowCaption", "ChangeWindowMode", "Initialise", "PackColour",
                      "SetTransparentColour", "LoadPicture", "SelectDrawTarget"};
// A pass with no key held: Escape first, then the arrows in priority order.
const Names kQuietPass = {"ProcessMessage", "TestKey", "ClearDrawTarget", "FillBox",
                          "DrawRotated", "Present", "TestKey", "TestKey", "TestKey", "TestKey"};

Names Concat(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns copies in the order the calls were made, so the result stays usable after the next
// ResetRecordingKit.
std::vector<KitCall> CallsNamed(const std::string& name) {
    std::vector<KitCall> found;
    for (const KitCall& call : RecordedCalls())
        if (call.name == name) found.push_back(call);
    return found;
}

// Holds the given keys during the given passes (passes count from 1).
KitScript Holding(int passes, std::vector<int> keys, int fromPass = 1, int toPass = 1 << 30) {
    KitScript script;
    script.passes = passes;
    // Captures by value, because the script is used after this function's parameters are gone.
    script.keyState = [=](int key, int pass) {
        if (pass < fromPass || pass > toPass) return 0;
        for (int held : keys)
            if (held == key) return 1;
        return 0;
    };
    return script;
}

TEST(RunSpinner, SetUpThenPassesInOrder) {
    ResetRecordingKit(Holding(2, {}));
    EXPECT_EQ(RunSpinner(""), 0);
    // Two full passes, then a third ProcessMessage that ends the loop before any key is tested.
    EXPECT_EQ(RecordedNames(), Concat({kSetUp, kQuietPass, kQuietPass, {"ProcessMessage", "ShutDown"}}));

    const std::vector<KitCall>& calls = RecordedCalls();
    EXPECT_EQ(calls[0].text, "brelvo");
    EXPECT_EQ(calls[1].args, std::vector<double>{1});
    EXPECT_EQ(calls[3].args, (std::vector<double>{127, 127, 127}));
    EXPECT_EQ(calls[4].args, (std::vector<double>{255, 0, 255}));
    EXPECT_EQ(calls[5].text, "brelvo.bmp");
    EXPECT_EQ(calls[6].args, std::vector<double>{-2});

    const KitCall fill = CallsNamed("FillBox").at(0);
    EXPECT_EQ(fill.args, (std::vector<double>{0, 0, 640, 480, 0x7F7F7F, 1}));
    const std::vector<double> keys = {kEscape, kUp, kDown, kRight, kLeft};
    std::vector<double> tested;
    for (const KitCall& call : CallsNamed("TestKey")) tested.push_back(call.args[0]);
    std::vector<double> twice = keys;
    // Inserts from the separate keys vector, since a vector may not insert a range of its own
    // elements.
    twice.insert(twice.end(), keys.begin(), keys.end());
    EXPECT_EQ(tested, twice);
}

TEST(RunSpinner, DrawsCentredWithTheAngleInRadians) {
    ResetRecordingKit(Holding(3, {}));
    RunSpinner("");
    const std::vector<KitCall> draws = CallsNamed("DrawRotated");
    ASSERT_EQ(draws.size(), 3u);
    for (size_t i = 0; i < draws.size(); ++i) {
        // Pass i draws at i degrees, starting from 0, so the turn is applied after the draw. The
        // comparison is exact, so a slightly different conversion factor would fail.
        EXPECT_EQ(draws[i].args, (std::vector<double>{320, 240, 0.4, double(i) * kDegreesToRadians, 7, 1, 0}));
    }
    EXPECT_EQ(draws[1].args[3], 0.017453293005625408);  // not the double pi / 180
}

TEST(RunSpinner, FailedInitialiseCallsNothingElse) {
    KitScript script;
    script.initialiseResult = -1;
    ResetRecordingKit(script);
    EXPECT_EQ(RunSpinner(""), -1);
    // ShutDown is absent too: after a failed Initialise the result is returned at once.
    EXPECT_EQ(RecordedNames(), (Names{"SetWindowCaption", "ChangeWindowMode", "Initialise"}));
}

TEST(RunSpinner, FullScreenLeavesTheWindowModeAlone) {
    ResetRecordingKit(Holding(0, {}));
    RunSpinner("0.4 127 127 127 0.01 1 1");
    EXPECT_TRUE(CallsNamed("ChangeWindowMode").empty());
    EXPECT_EQ(RecordedNames().at(1), "Initialise");
}

TEST(RunSpinner, EscapeIsTestedBeforeAnythingIsDrawn) {
    // Five passes are allowed, but Escape ends the run within the first.
    ResetRecordingKit(Holding(5, {kEscape}));
    EXPECT_EQ(RunSpinner(""), 0);
    EXPECT_EQ(RecordedNames(), Concat({kSetUp, {"ProcessMessage", "TestKey", "ShutDown"}}));
}

TEST(RunSpinner, AnyNonzeroAnswerEndsTheLoop) {
    KitScript escapeTwo = Holding(5, {});
    escapeTwo.keyState = [](int key, int) { return key == kEscape ? 2 : 0; };
    ResetRecordingKit(escapeTwo);
    RunSpinner("");
    EXPECT_TRUE(CallsNamed("ClearDrawTarget").empty());

    KitScript closed = Holding(0, {});
    // With no passes left, the first ProcessMessage gives this nonzero answer; RunSpinner still
    // returns 0.
    closed.endResult = 5;
    ResetRecordingKit(closed);
    EXPECT_EQ(RunSpinner(""), 0);
    EXPECT_EQ(RecordedNames(), Concat({kSetUp, {"ProcessMessage", "ShutDown"}}));
}

// The scale and direction each pass draws with, after the keys held in earlier passes.
struct Drawn {
    std::vector<double> scales;
    std::vector<double> angles;
};

Drawn RunWith(const KitScript& script, const char* commandLine = "") {
    ResetRecordingKit(script);
    RunSpinner(commandLine);
    Drawn drawn;
    for (const KitCall& call : CallsNamed("DrawRotated")) {
        drawn.scales.push_back(call.args[2]);
        // Converts back to degrees. The division can leave rounding error, so most angles are
        // compared with EXPECT_DOUBLE_EQ.
        drawn.angles.push_back(call.args[3] / kDegreesToRadians);
    }
    return drawn;
}

TEST(RunSpinner, KeyPriorityUpDownRightLeft) {
    // Up beats Right: the scale grows and the direction stays clockwise.
    Drawn upRight = RunWith(Holding(3, {kUp, kRight, kLeft}));
    // The first draw still uses 0.4 because keys act after drawing. The later values are the exact
    // doubles left by adding 0.01 repeatedly.
    EXPECT_EQ(upRight.scales, (std::vector<double>{0.4, 0.41000000000000003, 0.42000000000000004}));
    EXPECT_DOUBLE_EQ(upRight.angles[2], 2);

    // Down beats Left: the scale shrinks and the picture still turns clockwise.
    Drawn downLeft = RunWith(Holding(3, {kDown, kLeft}));
    EXPECT_EQ(downLeft.scales, (std::vector<double>{0.4, 0.39, 0.38}));
    EXPECT_DOUBLE_EQ(downLeft.angles[2], 2);

    // Left alone turns it back; Right then forward again.
    Drawn left = RunWith(Holding(4, {kLeft}, 1, 1));
    EXPECT_EQ(left.scales, (std::vector<double>(4, 0.4)));
    // Pass 1 turns the picture by 1 before Left reverses the direction, so the angles run 0, 1, 0,
    // -1.
    EXPECT_DOUBLE_EQ(left.angles[1], 1);
    EXPECT_DOUBLE_EQ(left.angles[2], 0);
    EXPECT_DOUBLE_EQ(left.angles[3], -1);
}

TEST(RunSpinner, OnlyExactlyOneCountsAsHeldForTheArrows) {
    KitScript script = Holding(3, {});
    // Up answers 2 and Down answers -1. Escape would accept either, but the arrows ignore both.
    script.keyState = [](int key, int) { return key == kUp ? 2 : (key == kDown ? -1 : 0); };
    Drawn drawn = RunWith(script);
    EXPECT_EQ(drawn.scales, (std::vector<double>(3, 0.4)));
}

TEST(RunSpinner, ZeroStepsStandStill) {
    // "0.8" alone: black background, no scale step and no turn step.
    Drawn drawn = RunWith(Holding(3, {kUp}), "0.8");
    // Up is held throughout, yet adding a step of zero leaves the scale at 0.8.
    EXPECT_EQ(drawn.scales, (std::vector<double>(3, 0.8)));
    EXPECT_EQ(drawn.angles, (std::vector<double>(3, 0.0)));
    EXPECT_EQ(CallsNamed("PackColour").at(0).args, (std::vector<double>{0, 0, 0}));
}

TEST(RunSpinner, HoldingDownPassesThroughZero) {
    Drawn drawn = RunWith(Holding(45, {kDown}));
    // Forty steps of 0.01 from 0.4 leave a rounding residue just below zero, not exactly zero. The
    // scale is not clamped there and goes on to about -0.04 at index 44.
    EXPECT_GT(drawn.scales[40], -1e-15);
    EXPECT_LT(drawn.scales[40], 0.0);
    EXPECT_LT(drawn.scales[44], -0.03);
}

}  // namespace
