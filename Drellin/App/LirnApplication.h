#pragma once

// The application entry: creates the application object and its one main window.
class LirnApplication
{
public:
    static int run(int argc, char *argv[]);
};
