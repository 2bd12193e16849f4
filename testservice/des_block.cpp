// One DES block through nettle, for the local map service's check of the device-information form.
//   des_block KEYHEX BLOCKHEX [d]   prints the encrypted (or, with "d", decrypted) block as hex.
// Exit status 2 on bad arguments.
#include <nettle/des.h>
#include <stdio.h>
#include <string.h>

static int Hex(const char* text, unsigned char out[8])
{
    if (strlen(text) != 16)
        return 0;
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        if (sscanf(text + 2 * i, "%2x", &v) != 1)
            return 0;
        out[i] = (unsigned char)v;
    }
    return 1;
}

int main(int argc, char** argv)
{
    unsigned char key[8], in[8], out[8];
    if (argc < 3 || !Hex(argv[1], key) || !Hex(argv[2], in))
        return 2;
    struct des_ctx ctx;
    des_set_key(&ctx, key);  // a weak key is still scheduled; the caller's key is what it is
    if (argc > 3 && strcmp(argv[3], "d") == 0)
        des_decrypt(&ctx, 8, out, in);
    else
        des_encrypt(&ctx, 8, out, in);
    for (int i = 0; i < 8; ++i)
        printf("%02x", out[i]);
    printf("\n");
    return 0;
}
