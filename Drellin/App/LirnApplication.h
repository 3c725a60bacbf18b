#pragma once

// The application entry: creates the application object and its one main window.
class LirnApplication
{
public:
    static int run(int argc, char *argv[]);
    // Lets the threads of this process share a few memory arenas, before any thread starts. A
    // big document is read and turned into rows on every thread of the pool; with an arena of
    // its own each thread would keep what a closed step gave back for itself alone, and the
    // next step's rows, made on other threads, would take as much again.
    static void shareMemoryArenas();
};
