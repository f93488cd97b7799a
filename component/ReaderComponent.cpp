// Registration of the reader component's classes (placeholder until the classes exist).
extern "C" {
int DuzU2ReaderComponentAnchor = 0;
}
