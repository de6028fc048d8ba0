// The C# binding against a build's libraries, compiled with the binding's
// source (so that it sees what each export receives), the folder named with
// NativeLibraries.Load.
//
//   mono BindingTest.exe --libraries DIR --settings build_settings.h --published published.txt --runtime /usr/bin/mono
//
// The expected values are worked out here from the build's settings (its
// build_settings.h, as the C tests read them) with .NET's own Base64.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using CorvaneLumedra;

static class BindingTest
{
    static int passed, failed;
    static int offset, mask;
    static string image, libraries;
    static Dictionary<string, string> published = new Dictionary<string, string>();
    static readonly Fragment[] Printing = { Fragment.Part3, Fragment.Part4, Fragment.Part5, Fragment.Part6, Fragment.Part7, Fragment.Part8 };

    static void Check(bool ok, string what)
    {
        if (ok) { passed++; return; }
        failed++;
        Console.Error.WriteLine("FAILED: " + what);
    }

    static void Equal(byte[] actual, byte[] expected, string what)
    {
        Check(actual.SequenceEqual(expected), what + ": got \"" + Latin1(actual) + "\", expected \"" + Latin1(expected) + "\"");
    }

    static void Throws<T>(Action call, string message, string what) where T : Exception
    {
        try { call(); Check(false, what + ": no exception"); }
        catch (T e) { Check(e.GetType() == typeof(T) && e.Message.Contains(message), what + ": " + e.GetType().Name + " " + e.Message); }
    }

    static string Latin1(byte[] bytes) { return new string(bytes.Select(b => (char)b).ToArray()); }
    static byte[] Ascii(string text) { return Encoding.ASCII.GetBytes(text); }

    static byte[] ExpectedPart1(byte[] key)
    {
        var raised = key.Reverse().Select(b => (byte)(b + offset)).ToArray();
        return Ascii(Convert.ToBase64String(Ascii(Convert.ToBase64String(raised))));
    }

    // One layer off a text of whole Base64 groups (characters behind the last
    // whole group give nothing), up to the first zero byte, reversed.
    static byte[] ExpectedPart2(byte[] text)
    {
        var decoded = Convert.FromBase64String(Encoding.ASCII.GetString(text, 0, text.Length / 4 * 4));
        return decoded.TakeWhile(b => b != 0).Reverse().ToArray();
    }

    static byte[] ExpectedKey()
    {
        var key = image.Select(digit => (byte)(digit ^ mask)).ToArray();
        int zero = Array.IndexOf(key, (byte)0);
        for (int i = zero; zero >= 0 && i < key.Length; i++) key[i] = 0;
        return key;
    }

    static byte[] HexLine(string newline)
    {
        return Ascii(string.Concat(published["hex-line"].Select(c => ((int)c).ToString("X2") + " ")) + newline);
    }

    static byte[] Range(int from, int count) { return Enumerable.Range(from, count).Select(i => (byte)i).ToArray(); }

    static void Part1AndPart2()
    {
        var keys = new[] { new byte[0], Ascii("a"), Ascii("abc"), Ascii("my key"), Range(1, 189),
            new byte[] { 0xFF, 0x80, 0x01 }, new byte[] { (byte)((256 - offset) & 0xFF) == 0 ? (byte)1 : (byte)(256 - offset) } };
        foreach (var key in keys)
        {
            var encoded = Corvane.Part1(key);
            Equal(encoded, ExpectedPart1(key), "Part1 of " + key.Length + " bytes");
            if (encoded.Length <= Corvane.Part2MaxText)
                Equal(Corvane.Part2(encoded), ExpectedPart2(encoded), "Part2 of Part1 of " + key.Length + " bytes");
        }
        Equal(Corvane.Part2(Ascii("YWJj")), Ascii("cba"), "Part2 YWJj");
        Equal(Corvane.Part2(""), new byte[0], "Part2 of the empty text");
        Equal(Corvane.Part2(Convert.ToBase64String(Ascii("ab\0cd"))), Ascii("ba"), "Part2 up to a zero byte");
        Equal(Corvane.Part1("ключ"), Corvane.Part1(Encoding.UTF8.GetBytes("ключ")), "a string is UTF-8");
    }

    static void Limits()
    {
        Check(Corvane.Part1(Range(1, 189)).Length == 336, "the longest key");
        Throws<ArgumentException>(() => Corvane.Part1(Range(1, 190)), "190 bytes long; the limit is 189", "a key of 190 bytes");
        Throws<ArgumentException>(() => Corvane.Part1(new string('é', 95)), "the limit is 189", "95 two-byte characters");
        var text = Ascii(Convert.ToBase64String(Range(1, 189)) + "QUF");
        Check(text.Length == 255, "a text of 255 characters");
        Equal(Corvane.Part2(text), ExpectedPart2(text), "Part2 of the longest text");
        Throws<ArgumentException>(() => Corvane.Part2(Ascii(Latin1(text) + "A")), "256 bytes long; the limit is 255", "a text of 256");
        Throws<ArgumentException>(() => Corvane.Part1(Ascii("a\0b")), "zero byte", "a key with a zero byte");
        Throws<ArgumentNullException>(() => Corvane.Part1((byte[])null), "key", "a null key");
        Throws<ArgumentNullException>(() => Corvane.Part2((string)null), "text", "a null text");
        Throws<ArgumentOutOfRangeException>(() => Corvane.GetFragment((Fragment)99), "no such fragment", "fragment 99");
        // The binding's buffers hold what the longest inputs give, worked out here.
        Check(NativeMethods.Part1OutSize >= ExpectedPart1(new byte[189]).Length + 1, "Part1's buffer");
        Check(NativeMethods.Part2OutSize >= 3 * (255 / 4) + 1, "Part2's buffer");
        Check(Lumedra.KeySize == 16, "the key size");
    }

    // What each export receives, recorded by a delegate put in its place:
    // the input whole and terminated right behind its last byte (a key is
    // passed as a copy with a zero added), the out buffer at least as large
    // as the result worked out here and its terminator, Part1's zero-filled
    // (it writes no terminator). A buffer a byte short, or an input without
    // its zero, fails here.
    static void BuffersPassed()
    {
        var seen = new List<Tuple<string, byte[], byte[]>>();
        var names = new[] { "Part1", "Part2", "Part3", "Part4", "Part5", "Part6", "Part7", "Part8", "getPart" };
        var real = names.ToDictionary(n => n, n => NativeMethods.Corvane(n));
        Export decrypt = NativeMethods.Decrypt();
        foreach (var name in names)
        {
            string n = name;
            NativeMethods.Replace(n, new Export((input, output) =>
            {
                seen.Add(Tuple.Create(n, input == null ? null : (byte[])input.Clone(), output == null ? null : (byte[])output.Clone()));
                real[n](input, output);
            }));
        }
        NativeMethods.Replace("decrypt", new Export((input, output) =>
        {
            seen.Add(Tuple.Create("decrypt", input == null ? null : (byte[])input.Clone(), output == null ? null : (byte[])output.Clone()));
            decrypt(input, output);
        }));
        var key = Range(1, 189);
        var text = Ascii(new string('A', 255));
        // name, the input the export must read (null: it reads none), the bytes out must hold.
        var calls = new List<Tuple<string, byte[], int>>();
        try
        {
            Corvane.Part1(key);
            calls.Add(Tuple.Create("Part1", key, ExpectedPart1(key).Length + 1));
            Corvane.Part1(new byte[0]);
            calls.Add(Tuple.Create("Part1", new byte[0], 1));
            Corvane.Part2(text);
            calls.Add(Tuple.Create("Part2", text, ExpectedPart2(text).Length + 1));
            Corvane.Part2("");
            calls.Add(Tuple.Create("Part2", new byte[0], 1));
            foreach (Fragment f in Enum.GetValues(typeof(Fragment)))
            {
                string name = f == Fragment.GetPart ? "getPart" : f.ToString();
                Corvane.GetFragment(f);
                calls.Add(Tuple.Create(name, (byte[])null, published[name].Length + 1));
            }
            Lumedra.Decrypt();
            calls.Add(Tuple.Create("decrypt", (byte[])null, 16));
        }
        finally
        {
            foreach (var name in names) NativeMethods.Replace(name, real[name]);
            NativeMethods.Replace("decrypt", decrypt);
        }
        Check(seen.Select(c => c.Item1).SequenceEqual(calls.Select(c => c.Item1)),
            "the exports called: " + string.Join(" ", seen.Select(c => c.Item1).ToArray()));
        for (int i = 0; i < Math.Min(seen.Count, calls.Count); i++)
        {
            string what = calls[i].Item1 + " (call " + i + ")";
            byte[] input = seen[i].Item2, output = seen[i].Item3, wanted = calls[i].Item2;
            Check(input != null && output != null, what + ": no null buffer");
            if (input == null || output == null) continue;
            if (wanted != null)
                Check(input.Length >= wanted.Length + 1 && input.Take(wanted.Length).SequenceEqual(wanted) && input[wanted.Length] == 0,
                    what + ": input of " + input.Length + " bytes, expected the " + wanted.Length + " bytes and a zero");
            else if (calls[i].Item1 == "decrypt")
                Check(input.Length >= 16, what + ": input of " + input.Length + " bytes, expected 16 readable");
            else
                Check(input.Length >= 1, what + ": an input buffer of " + input.Length + " bytes");
            Check(output.Length >= calls[i].Item3, what + ": out of " + output.Length + " bytes, the export writes " + calls[i].Item3);
            if (calls[i].Item1 == "Part1")
                Check(output.All(b => b == 0), what + ": out not zero-filled");
        }
    }

    // The libraries of the folder named, and what naming a folder does.
    static void LoadFrom(string folder)
    {
        Throws<ArgumentNullException>(() => NativeLibraries.Load(null), "folder", "Load(null)");
        Check(NativeLibraries.LoadedFrom("Corvane") == null, "nothing loaded before Load");
        NativeLibraries.Load(folder);
        NativeLibraries.Load(folder + "/"); // the same folder again changes nothing
        foreach (var library in new[] { "Corvane", "Lumedra" })
        {
            var path = NativeLibraries.LoadedFrom(library) ?? "";
            Check(Path.GetDirectoryName(path) == Path.GetFullPath(folder) && Path.GetFileName(path).StartsWith("lib" + library + ".so"),
                library + " loaded from " + path);
        }
        Throws<InvalidOperationException>(() => NativeLibraries.Load(Path.GetTempPath()), "loaded already, from",
            "Load of another folder");
    }

    static void Fragments()
    {
        foreach (Fragment f in Enum.GetValues(typeof(Fragment)))
        {
            string name = f == Fragment.GetPart ? "getPart" : f.ToString();
            Equal(Corvane.GetFragment(f), Ascii(published[name]), name);
        }
    }

    static byte[] RunChild(string runtime, string mode)
    {
        var exe = System.Reflection.Assembly.GetEntryAssembly().Location;
        var start = new ProcessStartInfo(runtime, "\"" + exe + "\" " + mode + " \"" + libraries + "\"") { UseShellExecute = false, RedirectStandardOutput = true };
        using (var child = Process.Start(start))
        using (var bytes = new MemoryStream())
        {
            child.StandardOutput.BaseStream.CopyTo(bytes);
            child.WaitForExit();
            Check(child.ExitCode == 0, mode + " exits 0");
            return bytes.ToArray();
        }
    }

    // Load of a folder without the libraries, in a process of its own: a
    // DllNotFoundException that names the file and the folder.
    static void LoadFromEmptyFolder(string runtime)
    {
        var exe = System.Reflection.Assembly.GetEntryAssembly().Location;
        var empty = Path.Combine(Path.GetTempPath(), "corvanelumedra-empty-" + Process.GetCurrentProcess().Id);
        Directory.CreateDirectory(empty);
        try
        {
            var start = new ProcessStartInfo(runtime, "\"" + exe + "\" --load-only \"" + empty + "\"")
                { UseShellExecute = false, RedirectStandardOutput = true };
            using (var child = Process.Start(start))
            {
                var text = child.StandardOutput.ReadToEnd();
                child.WaitForExit();
                Check(child.ExitCode == 3 && text.StartsWith("libCorvane.so") && text.Contains(" is not in " + empty),
                    "Load of a folder without the libraries: exit " + child.ExitCode + ", " + text);
            }
        }
        finally { Directory.Delete(empty); }
    }

    static void HexLineOnStdout(string runtime)
    {
        string newline = Environment.OSVersion.Platform == PlatformID.Win32NT ? "\r\n" : "\n";
        var line = HexLine(newline);
        var expected = Enumerable.Repeat(line, 6).SelectMany(b => b).ToArray();
        Equal(RunChild(runtime, "--print-fragments"), expected, "the hex lines of Part3 to Part8, getPart none");
        // From threads: the lines may interleave group by group, but every group arrives.
        var output = Latin1(RunChild(runtime, "--print-concurrently"));
        var tokens = Regex.Matches(output, "[0-9A-F]{2} |\r?\n").Cast<Match>().Select(m => m.Value).ToList();
        Check(string.Concat(tokens) == output, "nothing but groups and line ends");
        var one = Regex.Matches(Latin1(line), "[0-9A-F]{2} |\r?\n").Cast<Match>().Select(m => m.Value).ToList();
        var all = Enumerable.Repeat(one, 6 * 8 * 20).SelectMany(t => t).OrderBy(t => t, StringComparer.Ordinal);
        Check(tokens.OrderBy(t => t, StringComparer.Ordinal).SequenceEqual(all), "every group of the concurrent lines");
    }

    static void DecryptAndThreads()
    {
        var key = ExpectedKey();
        Equal(Lumedra.Decrypt(), key, "decrypt");
        Lumedra.Encrypt();
        Equal(Lumedra.Decrypt(), key, "decrypt after encrypt");
        int wrong = 0;
        var threads = Enumerable.Range(0, 8).Select(seed => new Thread(() =>
        {
            var random = new Random(seed);
            for (int i = 0; i < 300; i++)
            {
                var k = Enumerable.Range(0, random.Next(0, 190)).Select(_ => (byte)random.Next(1, 256)).ToArray();
                var encoded = Corvane.Part1(k);
                bool ok = encoded.SequenceEqual(ExpectedPart1(k))
                    && (encoded.Length > 255 || Corvane.Part2(encoded).SequenceEqual(ExpectedPart2(encoded)))
                    && Lumedra.Decrypt().SequenceEqual(key)
                    && Corvane.GetFragment(Fragment.GetPart).SequenceEqual(Ascii(published["getPart"]));
                if (!ok) Interlocked.Increment(ref wrong);
            }
        })).ToList();
        threads.ForEach(t => t.Start());
        threads.ForEach(t => t.Join());
        Check(wrong == 0, "calls from 8 threads: " + wrong + " wrong");
    }

    static int Main(string[] args)
    {
        if (args.Length == 2 && args[0] == "--load-only")
        {
            try { NativeLibraries.Load(args[1]); }
            catch (DllNotFoundException e) { Console.Write(e.Message); return 3; }
            return 0;
        }
        if (args.Length == 2 && args[0] == "--print-fragments")
        {
            NativeLibraries.Load(args[1]);
            foreach (Fragment f in Enum.GetValues(typeof(Fragment))) Corvane.GetFragment(f);
            return 0;
        }
        if (args.Length == 2 && args[0] == "--print-concurrently")
        {
            NativeLibraries.Load(args[1]);
            var threads = Enumerable.Range(0, 8).Select(_ => new Thread(() =>
            {
                for (int i = 0; i < 20; i++)
                    foreach (var f in Printing) Corvane.GetFragment(f);
            })).ToList();
            threads.ForEach(t => t.Start());
            threads.ForEach(t => t.Join());
            return 0;
        }
        var options = new Dictionary<string, string>();
        for (int i = 0; i + 1 < args.Length; i += 2) options[args[i]] = args[i + 1];
        var settings = Regex.Matches(File.ReadAllText(options["--settings"]), "^#define (\\w+) (.+)$", RegexOptions.Multiline)
            .Cast<Match>().ToDictionary(m => m.Groups[1].Value, m => m.Groups[2].Value.Trim());
        offset = int.Parse(settings["CORVANE_KEY_OFFSET"]);
        mask = int.Parse(settings["LUMEDRA_MASK"]);
        image = settings["LUMEDRA_KEY_IMAGE"].Trim('"');
        libraries = options["--libraries"];
        foreach (var line in File.ReadAllLines(options["--published"]))
            if (line.Trim().Length > 0 && !line.StartsWith("#"))
                published[line.Substring(0, line.IndexOf(' '))] = line.Substring(line.IndexOf(' ') + 1);

        LoadFrom(libraries);
        Part1AndPart2();
        Limits();
        BuffersPassed();
        Fragments();
        HexLineOnStdout(options["--runtime"]);
        LoadFromEmptyFolder(options["--runtime"]);
        DecryptAndThreads();
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
