// A kit for testing the program's logic: every kit.h operation is a real,
// compiled function that records its call and answers from a script. Nothing is
// drawn and no window opens.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct KitCall {
    std::string name;          // the operation, e.g. "DrawRotated"
    std::vector<double> args;  // numeric arguments in order
    std::string text;          // the text argument, if any
};

struct KitScript {
    int initialiseResult = 0;
    int loadPictureResult = 7;
    int passes = 3;  // ProcessMessage answers 0 this many times, then -1
    int endResult = -1;
    // What TestKey answers for a key during a pass (passes count from 1).
    std::function<int(int keyCode, int pass)> keyState = [](int, int) { return 0; };
};

// Clears the record and installs the script for the next run.
void ResetRecordingKit(const KitScript& script = KitScript{});
const std::vector<KitCall>& RecordedCalls();
std::vector<std::string> RecordedNames();
