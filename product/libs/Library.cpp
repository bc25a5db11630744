// The product's libraries: each exports its name and a version.
extern "C" __declspec(dllexport) const char* KelvoModuleName() {
    return KELVO_LIBRARY_NAME;
}

extern "C" __declspec(dllexport) int KelvoModuleVersion() {
    return 0x0100;
}
