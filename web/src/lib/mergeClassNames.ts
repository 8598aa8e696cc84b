import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class lists by clsx's rules; of two conflicting utilities the later one wins. */
export function mergeClassNames(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
