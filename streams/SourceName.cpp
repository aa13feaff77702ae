/*
 * Copies the whole name for Copy when it exceeds kBlock characters.
 */
#include "streams/SourceName.h"

void SourceName::CopyLongName(std::string& copy) const { copy = mName; }
