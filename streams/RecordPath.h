#pragma once
// ORB_RECORD_PATH marks a step that runs for every record, to be written into the record loop rather than
// called: a call per step weighs on the small records, and the compiler does not always inline them.
#if defined(__GNUC__)
#define ORB_RECORD_PATH [[gnu::always_inline]] inline
#else
#define ORB_RECORD_PATH inline
#endif
