/*
 * Records each kit call in one shared list and answers from the installed script, so a test can
 * run the program's loop and then inspect what it asked for. ProcessMessage advances the pass
 * counter that TestKey hands to the script. List, script and counter are file-wide and outlive a
 * run, so each test should call ResetRecordingKit first.
 */
#include "recording_kit.h"

#include "kit.h"

namespace {

KitScript g_script;
std::vector<KitCall> g_calls;
int g_pass = 0;

// Returns 0, the kit's success value, so an operation with no scripted answer can record and
// succeed in one statement.
int Record(const char* name, std::vector<double> args, std::string text = {}) {
    g_calls.push_back(KitCall{name, std::move(args), std::move(text)});
    return 0;
}

}  // namespace

void ResetRecordingKit(const KitScript& script) {
    // The script is copied, so the caller's object need not outlive this call.
    g_script = script;
    g_calls.clear();
    g_pass = 0;
}

// Refers to the live list: later kit calls extend it and a reset empties it.
const std::vector<KitCall>& RecordedCalls() { return g_calls; }

std::vector<std::string> RecordedNames() {
    std::vector<std::string> names;
    for (const KitCall& call : g_calls) names.push_back(call.name);
    return names;
}

int SetWindowCaption(const char* caption) { return Record("SetWindowCaption", {}, caption); }
int ChangeWindowMode(int windowed) { return Record("ChangeWindowMode", {double(windowed)}); }

int Initialise() {
    Record("Initialise", {});
    return g_script.initialiseResult;
}

// Packs like a 32-bit screen so tests can see which components arrived.
int PackColour(int red, int green, int blue) {
    Record("PackColour", {double(red), double(green), double(blue)});
    // The mask wraps like the real packing: (300, -1, 0) gives 0x2CFF00.
    return ((red & 255) << 16) | ((green & 255) << 8) | (blue & 255);
}

int SetTransparentColour(int red, int green, int blue) {
    return Record("SetTransparentColour", {double(red), double(green), double(blue)});
}

int LoadPicture(const char* fileName) {
    Record("LoadPicture", {}, fileName);
    return g_script.loadPictureResult;
}

int SelectDrawTarget(int target) { return Record("SelectDrawTarget", {double(target)}); }

int ProcessMessage() {
    Record("ProcessMessage", {});
    // With passes at 3, the first three calls return 0 and move g_pass to 1, 2 and 3; later ones
    // return endResult and leave it at 3.
    if (g_pass >= g_script.passes) return g_script.endResult;
    ++g_pass;
    return 0;
}

int TestKey(int keyCode) {
    Record("TestKey", {double(keyCode)});
    // Before the first ProcessMessage the script sees pass 0.
    return g_script.keyState(keyCode, g_pass);
}

int ClearDrawTarget() { return Record("ClearDrawTarget", {}); }

int FillBox(int x1, int y1, int x2, int y2, int colour, int filled) {
    return Record("FillBox",
                  {double(x1), double(y1), double(x2), double(y2), double(colour), double(filled)});
}

int DrawRotated(int x, int y, double scale, double angle, int picture, int transparent,
                int mirrored) {
    return Record("DrawRotated", {double(x), double(y), scale, angle, double(picture),
                                  double(transparent), double(mirrored)});
}

int Present() { return Record("Present", {}); }
int ShutDown() { return Record("ShutDown", {}); }
