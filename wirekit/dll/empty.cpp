// Placeholder so that the core library has a source before any class exists.
