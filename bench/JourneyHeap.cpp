// The journey build's one addition to the engine library: the engine's heap as its allocator counts
// it, for the journey bench's driver (the host's MapDemo in journey mode). The shipped library
// exports the application's methods alone; this one is linked only into the journey build.
#include <jni.h>

#include "CVMem.h"

extern "C" JNIEXPORT jlongArray JNICALL Java_com_zorqa_host_MapDemo_engineHeap(JNIEnv* env, jclass)
{
    const CVMemUsage u = CVMem::Usage();
    const jlong v[3] = {u.nBytesInUse, u.nPeakBytes, u.nBlocksInUse};
    jlongArray a = env->NewLongArray(3);
    if (a)
        env->SetLongArrayRegion(a, 0, 3, v);
    return a;
}
