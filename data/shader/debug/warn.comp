// Prints one warning holding the signed value 5 at the debug thread (the shader
// debugger's end-to-end check).

USE_DEBUG_PRINT;

COMPUTE(8, 8, 1)
{
    if (debugIsThread(DISPATCH_THREAD_ID)) {
        DebugMessage m = debugMessage(DEBUG_WARNING);
        debugAdd(m, 5);
        debugPrint(m);
    }
}
