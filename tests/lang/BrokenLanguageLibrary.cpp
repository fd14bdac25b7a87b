// Offers GBtoBIG5 but not BIG5toGB.
extern "C" __attribute__((visibility("default"))) void GBtoBIG5(const char*, char** result)
{
    *result = nullptr;
}
