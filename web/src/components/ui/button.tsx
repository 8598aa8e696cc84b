import { Button as ButtonPrimitive } from "@base-ui/react/button";
import type { ComponentProps } from "react";
import { buttonVariants, type ButtonVariantProps } from "./button-variants";

export type ButtonProps = Omit<ComponentProps<typeof ButtonPrimitive>, "className"> &
  ButtonVariantProps & { className?: string };

export function Button({ className, variant, size, ...props }: ButtonProps) {
  return (
    <ButtonPrimitive
      data-slot="button"
      className={buttonVariants({ variant, size, className })}
      {...props}
    />
  );
}
