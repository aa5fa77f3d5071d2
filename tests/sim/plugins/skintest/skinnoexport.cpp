// A library that loads but has no SKIN_Initialize.
extern "C" __attribute__((visibility("default"))) int skintest_not_a_skin()
{
    return 1;
}
