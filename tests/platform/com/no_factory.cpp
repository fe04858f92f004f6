// A library in the library folder that is no COM server: it exports no class factory.
extern "C" int NoFactoryHere() { return 0; }
