// One contract for the commands: the `Commands` interface that types every
// call names exactly the commands of the back end's table with their argument
// keys and kinds and the shapes of their answers, the records in types.ts
// have the back end's fields with their shapes, and every facade in this
// folder calls a command of the table with exactly that command's argument
// keys. The table comes from the built console (commands.json is the output
// of `larkpen-invoke --describe`, and a core test keeps the two equal), so a
// failure here after a change to the back end's table may only mean that the
// copy is behind: `ninja -C build commands-json` rewrites it.

import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import description from "./commands.json";

/** A wire shape as the back end describes it (src/lib/json/shape.h). */
type Shape = string | { list: Shape } | { optional: Shape } | { record: string };

interface DescribedCommand {
  name: string;
  runs: "sync" | "async";
  arguments: { key: string; kind: string; type?: string; messages?: DescribedMessage[] }[];
  result: Shape;
}

/** One kind of message a channel carries: its "type" and its other members. */
interface DescribedMessage {
  type: string;
  fields: { key: string; type: Shape }[];
}

interface DescribedRecord {
  name: string;
  fields: { key: string; type: Shape }[];
}

/** Said by every failure that may come from a copy of the table older than the back end's. */
const REGENERATE = "if the back end's table changed, regenerate commands.json: ninja -C build commands-json";

const records = description.records as DescribedRecord[];

const commands = new Map<string, DescribedCommand>(
  (description.commands as DescribedCommand[]).map((command) => [command.name, command]),
);

/** Commands the page never calls: it streams every AI request. */
const neverCalled = ["request_ai_response"];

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
  test("the description names each command once", () => {
    expect(commands.size).toBe(description.commands.length);
  });

  test.each(facades())("%s calls commands of the table with their exact keys", async (_name, facade) => {
    const calls = await callsOf(facade);
    expect(calls.length).toBeGreaterThan(0);
    // The shell's own built-ins ("plugin:…") are not commands of the table.
    for (const [command, args] of calls.filter(([name]) => !name.startsWith("plugin:"))) {
      const described = commands.get(command);
      expect(described, `${command} is a command of the table; ${REGENERATE}`).toBeDefined();
      expect(Object.keys(args).sort(), REGENERATE).toEqual(described!.arguments.map((argument) => argument.key).sort());
    }
  });

  test("together they call every command the page calls", async () => {
    const called = new Set<string>();
    for (const [, facade] of facades()) {
      for (const [command] of await callsOf(facade)) called.add(command);
    }
    const missing = [...commands.keys()].filter((name) => !called.has(name));
    expect(missing.sort(), REGENERATE).toEqual([...neverCalled].sort());
  });
});

/** The checker over one module of this folder, and its exports. */
function checkedModule(name: string) {
  const file = join(dirname(fileURLToPath(import.meta.url)), name);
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
  return { checker, exports: checker.getExportsOfModule(module) };
}

/** The properties of a type, each with its type as the checker writes it. */
function propertyTypes(checker: ts.TypeChecker, type: ts.Type): Map<string, string> {
  const properties = new Map<string, string>();
  for (const property of type.getProperties()) {
    properties.set(property.name, checker.typeToString(checker.getTypeOfSymbol(property)));
  }
  return properties;
}

interface TypedCommand {
  args: Map<string, string>;
  result: string;
}

/** The commands of the `Commands` interface: their argument keys with their types, and their answer's type. */
function typedCommands(): Map<string, TypedCommand> {
  const { checker, exports } = checkedModule("bridge.ts");
  const commandsSymbol = exports.find((symbol) => symbol.name === "Commands")!;
  const typed = new Map<string, TypedCommand>();
  for (const command of checker.getDeclaredTypeOfSymbol(commandsSymbol).getProperties()) {
    const member = (name: string) => checker.getTypeOfSymbol(checker.getTypeOfSymbol(command).getProperty(name)!);
    typed.set(command.name, {
      args: propertyTypes(checker, member("args")),
      result: checker.typeToString(member("result")),
    });
  }
  return typed;
}

/** The records that types.ts exports as interfaces, each with its fields' types. */
function typedRecords(): Map<string, Map<string, string>> {
  const { checker, exports } = checkedModule("types.ts");
  const typed = new Map<string, Map<string, string>>();
  for (const symbol of exports) {
    if (symbol.flags & ts.SymbolFlags.Interface) typed.set(symbol.name, propertyTypes(checker, checker.getDeclaredTypeOfSymbol(symbol)));
  }
  return typed;
}

/** The variants of a union that types.ts exports, by their "type" member, each with its members' types. */
function typedVariants(name: string): Map<string, Map<string, string>> {
  const { checker, exports } = checkedModule("types.ts");
  const union = checker.getDeclaredTypeOfSymbol(exports.find((symbol) => symbol.name === name)!);
  const variants = new Map<string, Map<string, string>>();
  for (const variant of union.isUnion() ? union.types : [union]) {
    const members = propertyTypes(checker, variant);
    variants.set(members.get("type") ?? "(no type)", members);
  }
  return variants;
}

/** The type a wire shape has on the page. */
function typeOfShape(shape: Shape): string {
  if (typeof shape === "object") {
    if ("list" in shape) return `${typeOfShape(shape.list)}[]`;
    if ("optional" in shape) return `${typeOfShape(shape.optional)} | null`;
    return shape.record;
  }
  switch (shape) {
    case "u8":
    case "u64":
      return "number";
    case "any":
      // JSON the back end passes through, or writes in a form of its own.
      return "unknown";
    default:
      return shape;
  }
}

/** A page type fits a shape when it is the shape's type, or narrows a string to some of its values. */
function fits(pageType: string, shape: Shape): boolean {
  if (shape === "string" && /^"[^"]*"( \| "[^"]*")*$/.test(pageType)) return true;
  return pageType === typeOfShape(shape);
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
    expect([...typed.keys()].sort(), REGENERATE).toEqual([...commands.keys()].sort());
  });

  test.each([...commands.values()].map((command) => [command.name, command] as const))(
    "%s takes the table's argument keys with types of their kinds",
    (name, command) => {
      const expected = Object.fromEntries(command.arguments.map((argument) => [argument.key, typeOfKind(argument)]));
      expect(Object.fromEntries(typed.get(name)?.args ?? []), REGENERATE).toEqual(expected);
    },
  );

  // An answer the back end writes in a form of its own ("any") is typed by
  // hand on the page (the Google sign-in poll's union, an AI reply).
  test.each([...commands.values()].map((command) => [command.name, command] as const))(
    "%s answers with the type of the table's result shape",
    (name, command) => {
      const result = typed.get(name)?.result ?? "(missing)";
      if (command.result === "any") return;
      expect(result, `${JSON.stringify(command.result)}; ${REGENERATE}`).toBe(typeOfShape(command.result));
    },
  );
});

describe("the records", () => {
  const typed = typedRecords();

  test("the table's answers name records, nested ones included", () => {
    expect(records.map((record) => record.name)).toContain("AccountSnapshot");
    expect(records.map((record) => record.name)).toContain("SkyfolioUser");
  });

  test.each(records.map((record) => [record.name, record] as const))(
    "%s has the back end's fields with types of their shapes",
    (name, record) => {
      const fields = typed.get(name);
      expect(fields, `types.ts exports ${name}; ${REGENERATE}`).toBeDefined();
      expect([...fields!.keys()], REGENERATE).toEqual(record.fields.map((field) => field.key));
      for (const field of record.fields) {
        const pageType = fields!.get(field.key)!;
        const shape = `${name}.${field.key}: ${pageType} for ${JSON.stringify(field.type)}; ${REGENERATE}`;
        expect(fits(pageType, field.type), shape).toBe(true);
      }
    },
  );
});

describe("channel messages", () => {
  const described = [...commands.values()].flatMap((command) =>
    command.arguments.filter((argument) => argument.messages).map((argument) => [`${command.name} ${argument.key}`, argument] as const),
  );

  test("the AI stream's events are described", () => {
    expect(described.map(([name, argument]) => [name, argument.type])).toEqual([["stream_ai_response onEvent", "AiStreamEvent"]]);
  });

  test.each(described)("%s: the page's type has each kind of message with its members", (_name, argument) => {
    const expected = new Map(
      argument.messages!.map((message) => [
        JSON.stringify(message.type),
        new Map([["type", JSON.stringify(message.type)], ...message.fields.map((field) => [field.key, typeOfShape(field.type)] as const)]),
      ]),
    );
    expect(typedVariants(argument.type!), REGENERATE).toEqual(expected);
  });
});
