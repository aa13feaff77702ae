#pragma once
// ORB_RECORD_PATH marks a step that runs for every record a stream delivers,
// to be written into the record loop itself rather than called: at the rates
// of the small records, a call for each step cost about a tenth of a
// record's time, and the compiler's own choice does not always inline them.
#if defined(__GNUC__)
#define ORB_RECORD_PATH [[gnu::always_inline]] inline
#else
#define ORB_RECORD_PATH inline
#endif
