// The digit table of the device summary's character scramble (CUrlTranslater::CharacterReplace):
// the ten decimal digits once each, in the engine's own order. A digit at position i becomes the
// digit at position (i + 5) mod 10. Whoever reads the device summary undoes it with this table.
#ifndef NET_DIGITTABLECONST_H
#define NET_DIGITTABLECONST_H

static const unsigned short kScrambleDigits[10] = {'7', '3', '0', '5', '9', '1', '8', '2', '6', '4'};

#endif
