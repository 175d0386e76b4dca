import { useContext, type Context } from "react";

/** The value of a context that the page always provides; a component rendered outside its provider is a fault. */
export function useRequiredContext<T>(context: Context<T | null>, what: string): T {
  const value = useContext(context);
  if (value === null) throw new Error(`${what} is read outside its provider`);
  return value;
}
