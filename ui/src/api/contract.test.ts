// One contract for the commands: the `Commands` interface that types every
// call names exactly the commands of the back end's table with their argument
// keys and kinds, and every facade in this folder calls a command of the
// table with exactly that command's argument keys. The table comes from the
// built console (commands.json is the output of `larkpen-invoke --describe`,
// and a core test keeps the two equal).

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import description from "./commands.json";

interface DescribedCommand {
  name: string;
  runs: "sync" | "async";
  arguments: { key: string; kind: string; type?: string }[];
}

const commands = new Map<string, DescribedCommand>(
  (description.commands as DescribedCommand[]).map((command) => [command.name, command]),
);

/** Commands whose facades come with features still to be built. */
const withoutFacade = ["request_ai_response", "stream_ai_response", "cancel_ai_response"];

const facadeModules = import.meta.glob<Record<string, unknown>>(
  ["./*.ts", "!./*.test.ts", "!./bridge.ts", "!./types.ts"],
  { eager: true },
);

type Facade = (...args: unknown[]) => unknown;

/** Every function a facade module exports, itself or as a member of an exported object. */
function facades(): [string, Facade][] {
  const found: [string, Facade][] = [];
  for (const [file, exports] of Object.entries(facadeModules)) {
    for (const [name, value] of Object.entries(exports)) {
      if (typeof value === "function") found.push([`${file} ${name}`, value as Facade]);
      else if (value && typeof value === "object") {
        for (const [member, fn] of Object.entries(value)) {
          if (typeof fn === "function") found.push([`${file} ${name}.${member}`, fn as Facade]);
        }
      }
    }
  }
  return found;
}

/** Calls each facade with placeholder arguments and records what reached the bridge. */
async function callsOf(facade: Facade): Promise<[string, Record<string, unknown>][]> {
  const calls: [string, Record<string, unknown>][] = [];
  window.__larkpen = {
    invoke: async (command: string, args: object) => {
      calls.push([command, args as Record<string, unknown>]);
      return command === "plugin:dialog|open" ? "/picked" : null;
    },
    registerChannel: () => 1,
    unregisterChannel: () => {},
  };
  // The contract is about names and keys, not values: a Blob serves every
  // parameter, the voice facade's recording included.
  const placeholders = Array.from({ length: Math.max(facade.length, 4) }, () => new Blob(["x"]));
  await facade(...placeholders);
  return calls;
}

afterEach(() => {
  delete window.__larkpen;
});

describe("the command facades", () => {
  test("the description lists all 40 commands, 26 of them synchronous", () => {
    expect(commands.size).toBe(40);
    expect([...commands.values()].filter((command) => command.runs === "sync")).toHaveLength(26);
  });

  test.each(facades())("%s calls commands of the table with their exact keys", async (_name, facade) => {
    const calls = await callsOf(facade);
    expect(calls.length).toBeGreaterThan(0);
    // The shell's own built-ins ("plugin:…") are not commands of the table.
    for (const [command, args] of calls.filter(([name]) => !name.startsWith("plugin:"))) {
      const described = commands.get(command);
      expect(described, `${command} is a command of the table`).toBeDefined();
      expect(Object.keys(args).sort()).toEqual(described!.arguments.map((argument) => argument.key).sort());
    }
  });

  test("together they call every command except those still waiting for a facade", async () => {
    const called = new Set<string>();
    for (const [, facade] of facades()) {
      for (const [command] of await callsOf(facade)) called.add(command);
    }
    const missing = [...commands.keys()].filter((name) => !called.has(name));
    expect(missing.sort()).toEqual([...withoutFacade].sort());
  });
});

/** The commands of the `Commands` interface, each with its argument keys and their types as the checker writes them. */
function typedCommands(): Map<string, Map<string, string>> {
  const file = join(dirname(fileURLToPath(import.meta.url)), "bridge.ts");
  const program = ts.createProgram([file], {
    strict: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    noEmit: true,
    skipLibCheck: true,
    types: [],
  });
  const checker = program.getTypeChecker();
  const module = checker.getSymbolAtLocation(program.getSourceFile(file)!)!;
  const commandsSymbol = checker.getExportsOfModule(module).find((symbol) => symbol.name === "Commands")!;
  const typed = new Map<string, Map<string, string>>();
  for (const command of checker.getDeclaredTypeOfSymbol(commandsSymbol).getProperties()) {
    const args = checker.getTypeOfSymbol(checker.getTypeOfSymbol(command).getProperty("args")!);
    const keys = new Map<string, string>();
    for (const argument of args.getProperties()) keys.set(argument.name, checker.typeToString(checker.getTypeOfSymbol(argument)));
    typed.set(command.name, keys);
  }
  return typed;
}

/** The type an argument of each kind of the table has in the interface. */
function typeOfKind(argument: DescribedCommand["arguments"][number]): string {
  switch (argument.kind) {
    case "optional-u64":
      return "number | null";
    case "bytes":
      // An array of byte values, or the text that names a body sent ahead of the call.
      return "BytesArg";
    case "record":
      return argument.type!;
    case "channel":
      // The bridge's name for a channel of any message type.
      return "AnyChannel";
    default:
      return argument.kind;
  }
}

describe("the Commands interface", () => {
  const typed = typedCommands();

  test("names exactly the commands of the table", () => {
    expect([...typed.keys()].sort()).toEqual([...commands.keys()].sort());
  });

  test.each([...commands.values()].map((command) => [command.name, command] as const))(
    "%s takes the table's argument keys with types of their kinds",
    (name, command) => {
      const expected = Object.fromEntries(command.arguments.map((argument) => [argument.key, typeOfKind(argument)]));
      expect(Object.fromEntries(typed.get(name) ?? [])).toEqual(expected);
    },
  );
});
