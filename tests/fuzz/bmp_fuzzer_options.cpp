// AddressSanitizer's settings for the BMP fuzzer program (not for the replay
// program, which runs the kept inputs without them).
//
// A header can ask for a block of up to 2 GB. Freeing a large block costs
// AddressSanitizer a write over its whole shadow (an eighth of the block),
// which made such inputs most of the fuzzer's time. Here the allocator gives
// null for anything above 24 MB (a picture of about 2800 x 2800 pixels), so
// the reader refuses those pictures with its "Out of memory." box, which the
// target checks like any other refusal; smaller blocks take every path of
// the conversion. The huge pictures are kept as regression inputs and
// replayed whole. (libFuzzer itself allocates 20 MB at start-up; the
// environment's ASAN_OPTIONS still override this.)
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=24:allocator_may_return_null=1"; }
