// The program's entry: starts the libraries that are built so far, reports, and shuts them down.
#include <cstdio>

int main(int argc, char** argv)
{
   std::printf("Kavrel engine starting\n");
   std::printf("Kavrel engine shut down cleanly\n");
   return 0;
}
