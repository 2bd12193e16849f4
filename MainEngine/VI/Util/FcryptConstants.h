#ifndef MAINENGINE_VI_UTIL_FCRYPTCONSTANTS_H
#define MAINENGINE_VI_UTIL_FCRYPTCONSTANTS_H

// The fixed values of the engine's keyed codec. Encoding and decoding (in the engine and in the
// local map service) must use exactly these; changing any of them makes every uid text and check
// word handed out before unreadable. They were drawn once at random when the codec was written
// and carry no meaning of their own.

#include <stdint.h>

// Added to the first generator output drawn for a context's key table.
static const uint32_t FCRYPT_FIRST_ADDEND = 0xB20153F3u;

// Added to generator outputs 1 to 149 (index 0 here belongs to output 1).
static const uint32_t FCRYPT_ADDENDS[149] = {
    0x2BDE8FE7u, 0xE3E2DC53u, 0xCF9B70F2u, 0x49BD6D6Fu, 0xC278213Au,
    0xBBE62126u, 0x8351D207u, 0xA09969DEu, 0x236FFB06u, 0x8E1E653Bu,
    0xB7DB7010u, 0x2599DC1Bu, 0xE2DAE6C3u, 0x655071AAu, 0xB1023E7Du,
    0x70421B24u, 0x35962C60u, 0x7BB9F109u, 0x72E1E828u, 0x8CB2E124u,
    0xAAB563E0u, 0xBA6D22FEu, 0x8A2A62D2u, 0xEB469559u, 0xF31C1DF7u,
    0xC83DE634u, 0x86A646CAu, 0x129AC8BDu, 0x30425F84u, 0xFC7CAE0Eu,
    0x5F5A9B44u, 0xC4344385u, 0xAC42A77Cu, 0x6CA9DC09u, 0x578C58A6u,
    0xF12DDB46u, 0xCE8B5C74u, 0x513AD7E3u, 0x00508C33u, 0xEDE13435u,
    0x55F1CC66u, 0x90C8AD48u, 0x1B0E429Fu, 0x0EB8E1CFu, 0xCA538983u,
    0xC49CE09Fu, 0xF40FEDCFu, 0xB1C8AE31u, 0x49CADD11u, 0xB5097EF1u,
    0x18D31AEDu, 0xE08368DDu, 0x73795A4Fu, 0x5D82510Eu, 0x1DF91578u,
    0xE8001018u, 0x4018C5FBu, 0xB4DC09D4u, 0x827E99FDu, 0x72123A22u,
    0xE41C194Du, 0x8C7F8C01u, 0xCF3091A7u, 0x16D17B89u, 0x20D8E188u,
    0x13C61743u, 0x63259C36u, 0xCB59AE39u, 0xA739F9D5u, 0x9C891281u,
    0x151976ECu, 0xD5989FA9u, 0x8868C5D5u, 0x405328C1u, 0x3A366BA4u,
    0xEA8E26A5u, 0xB4527463u, 0xBA0E05D2u, 0x433E256Du, 0x5BC78F92u,
    0x0C18F8A5u, 0xC135CEC1u, 0x58929918u, 0x78AA3622u, 0x958B4848u,
    0x68C6BD44u, 0xEB7B59A5u, 0x71A7B9A6u, 0x2A5AF189u, 0x88DD4871u,
    0x11B35DB1u, 0x6E97D145u, 0x584F5C51u, 0x43AC1219u, 0x3301D24Cu,
    0xE7153229u, 0x29E42FB1u, 0x8F8C6E4Du, 0xAFA8AF22u, 0xBD02A72Au,
    0x9B3D5E2Du, 0x80CB71F9u, 0x2800C0F2u, 0x9663A877u, 0x93ED9969u,
    0x93246A08u, 0xC5435734u, 0x9C0BA32Du, 0x8798F3F0u, 0x4C2A3F8Du,
    0xD23291DCu, 0x67D20A0Du, 0xAF4E8327u, 0xAD1A192Bu, 0x6535BB37u,
    0x05D6936Cu, 0xFD9432B6u, 0xB04FC051u, 0xADD66972u, 0xD69F576Au,
    0x04701CBAu, 0xEEAD30B8u, 0x89F74EC3u, 0x9229E8A8u, 0x0E9BB330u,
    0x884AF349u, 0xE539F43Cu, 0x647EC70Eu, 0x9A937C6Au, 0xB4BB8643u,
    0x8B7146CFu, 0xA1DB6A09u, 0x894CAD38u, 0xFEEABDE7u, 0xCC224633u,
    0xF382C2F8u, 0x2D98FA56u, 0xC450573Cu, 0x3F295366u, 0xC411D0D7u,
    0xA1F93529u, 0xC6E1A7BCu, 0x3C7F4A40u, 0xABE05A7Fu, 0xA33843F6u,
    0x1869712Au, 0xCABFE202u, 0x1B22A1B8u, 0xF8522A13u
};

// Left rotation, in bits, applied to the 32-bit checksum before it becomes the check word.
static const unsigned int FCRYPT_CHECK_ROTATION = 11;

// Added (mod 2^32 - 1) to the second id word of a uid; must stay below 0xFFFFFFFF.
static const uint32_t FCRYPT_UID_OFFSET = 0x99CEC8C0u;

// Default of the uid codec's key setting (16 characters).
static const char FCRYPT_UID_DEFAULT_KEY[] = "trelk.5836.71.29";
static const int FCRYPT_UID_KEY_LENGTH = 16;

#endif
