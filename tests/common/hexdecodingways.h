#pragma once

// The ways the reply check decodes hex digits, narrowest first; the widest this processor
// runs is used. Defined beside the decoder in the plug-in library, declared only here: the
// seam that lets a test try each way on one machine stays out of the plug-in interface.
namespace kuHexDecodingWays {
enum Way
{
    Plain = 0,
    Sse2 = 1,
    Avx2 = 2
};
// The way in use.
int current();
// Narrows the decoding to at most widest, never wider than the processor runs.
void limit(int widest);
} // namespace kuHexDecodingWays
