// Where the device-information check value takes its DES key and its DES input from.
//
// The check value is one DES block over part of the MD5 digest text (32 lowercase hexadecimal
// characters) of the signed pairs. Key and input are each eight characters of that text, used as
// the eight bytes they are. The log service recomputes the value with the same slices, so these
// numbers are part of the agreement with it: changing them makes every upload fail its check.
#ifndef SERVICES_DESSLICECONST_H
#define SERVICES_DESSLICECONST_H

enum {
    DES_SLICE_LENGTH = 8,  // one DES key, one DES block
    DES_KEY_SLICE_START = 0,   // key = digest text [0, 8)
    DES_INPUT_SLICE_START = 8  // input = digest text [8, 16)
};

#endif
