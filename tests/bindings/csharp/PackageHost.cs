// A host as a user of the installed C# binding writes it: compiled against
// the assembly alone (the public API), no folder named, no LD_LIBRARY_PATH.
// Prints what the package test compares:
//   version <assembly version>
//   Corvane <path loaded from>
//   Lumedra <path loaded from>
//   Part1 <Part1 of the first argument>
//   decrypt <the key, hex>
using System;
using System.Text;
using CorvaneLumedra;

static class PackageHost
{
    static int Main(string[] args)
    {
        Console.WriteLine("version " + typeof(Corvane).Assembly.GetName().Version);
        byte[] encoded = Corvane.Part1(args[0]);
        byte[] key = Lumedra.Decrypt();
        Console.WriteLine("Corvane " + NativeLibraries.LoadedFrom("Corvane"));
        Console.WriteLine("Lumedra " + NativeLibraries.LoadedFrom("Lumedra"));
        Console.WriteLine("Part1 " + Encoding.ASCII.GetString(encoded));
        Console.WriteLine("decrypt " + BitConverter.ToString(key).Replace("-", " "));
        return 0;
    }
}
