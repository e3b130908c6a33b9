// The fuzzer programs take their main() from libFuzzer (-fsanitize=fuzzer)
// and their entry function from the target's object library; this file only
// gives CMake a source to build the executable from.
